#pragma once
// The main window: transport bar, time strip, sound panel, meter panel and
// playlist panel, its four timers, its settings file and its keyboard table.
// Its handlers are split into files by concern: FormLifecycle (creation,
// show, destruction, settings, timers), FormControls (building the
// controls), FormTransport (buttons and status ticks), FormSound (equaliser,
// reverb, knobs), FormLayout (panel layouts and window options), FormKeys
// (the key table), FormPlaylist (the playlist panel), FormCommands (the
// player's commands as other controllers see them), FormPresets (the
// equaliser presets of the options submenu).

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QClipboard>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include "base/NameKind.h"
#include "base/PlayerOptions.h"
#include "presets/EqPresets.h"
#include "ui/DroppedNames.h"
#include "ui/PlayerCommands.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QFileDialog;
class QFrame;
class QLabel;
class QListView;
class QMenu;
class QMouseEvent;
class QProgressBar;
class QSlider;
class QTimer;
struct EqFileRead;
class TAnalogMeter;
class TAudioObject;
class TGaugePaintBox;
class TFindFile;
class TKnob;
class TPlaylistModel;
class TReadmeWindow;
class TSpectrumDisplay;
class TSleepTimer;
class TSpeedButton;
class TTagShelf;
class TTrackPosImage;
class TUpDown;
struct TFindData;
struct TSleepPlace;

namespace snd {
class SoundLibrary;
}

struct TFormOptions {
    QString settingsFile;                  // the INI file read at creation, written at exit
    QString exeFolder;                     // where the readme lies; ends in '/'
    QStringList arguments;                 // the command line's paths
    bool fromDesktop = false;              // they are files the desktop opens: every format joins
    snd::SoundLibrary* library = nullptr;  // the process-wide one when null
};

class TForm1 : public QWidget, public PlayerCommands {
    Q_OBJECT

public:
    static constexpr int kClientWidth = 257;
    static constexpr int kListHeightBase = 2110;

    explicit TForm1(const TFormOptions& options, QWidget* parent = nullptr);
    // The window's face and its Japanese substitutes as the application's
    // font; called once, before any window is made.
    static void InstallFont();
    ~TForm1() override;

signals:
    // The player's state changed (TAudioEngine's State values).
    void PlayerStateChanged(int state);
    // Quit has begun, before any of its steps: every event loop is to end,
    // nested ones included (menus), and with them the process.
    void QuitRequested();
    // The options were handed to the parts that act on them; the desktop's
    // shortcuts, kept outside the window, follow.
    void OptionsApplied();

public:
    // Lifecycle and settings.
    // Every way of quitting ends here: QuitRequested tells the application
    // to end its event loops, then a running search and any dialog are
    // given up, nothing plays any more and the window goes.
    void Quit() override;
    bool Quitting() const { return FQuitting; }
    void ReadSettings();
    void WriteSettings();
    // Moves the window to place, or onto the screens when it lies beyond them.
    void FitOnScreen(QPoint place);
    void RestartTimers();
    bool VuTimerResting() const { return FVuResting; }
    static constexpr int kTickInterval = 250;       // Timer_Stat, Timer_DL, Timer_Next
    static constexpr int kIdleTickInterval = 1000;  // the same once the player rests stopped

    // Transport and status.
    void btnPlayClick();
    void btnPauseClick();
    void btnStopClick();
    void btnPreClick();
    void btnNextClick();
    void cbTanRipClick();
    void ImageTrackPosMouseDown(int x);
    // With drags on the strip chosen: a drag shows its target, its release seeks there.
    void ImageTrackPosDrag(int x);
    void ImageTrackPosDragEnd(std::optional<int> x);
    void Timer_StatTimer();
    void Timer_NextTimer();
    QString followingTrack() const;
    void Timer_DLTimer();
    void TimerVUTimer();

    // Spectrum display on the meter panel.
    void CreateBasicImage();
    void DisplayFFTBand();
    void ShowBackground();
    TSpectrumDisplay& Spectrum() { return *FSpectrum; }

    // Sound controls.
    void TrackBar0Change(QSlider* sender);
    void btnEqFlatClick();
    void cbRevClick();
    void KnobVolChange();
    void KnobVolMouseUp(Qt::MouseButton button);
    void KnobPanChange();
    void KnobPanMouseDown(Qt::MouseButton button);
    void DecTrackBar(QSlider* bar);
    void IncTrackBar(QSlider* bar);
    void IncKnob(TKnob* knob, int step);
    void DecKnob(TKnob* knob, int step);
    static constexpr int kVolumeKeyStep = 2;  // Page Up, Page Down
    static constexpr int kPanKeyStep = 4;     // X, Z

    // Layouts and window options.
    void pnlhyoj(unsigned n);
    void btnFormSizeClick();
    void UpDown1Click();
    void pmSaizenmenClick();
    void pmReadmeClick();
    void pmReadmeHyojClick();
    void pmSyuryoClick();

    // Choices beyond the described player, in the options submenu at the
    // end of the layout menu (FormOptions).
    const PlayerOptions& Options() const { return FPlayerOptions; }
    void SetOptions(const PlayerOptions& options);
    // The sleep timer of the options submenu (FormSleep); tests give it a
    // clock and a fade of their own.
    TSleepTimer& SleepTimer();

    // Equaliser presets, a submenu of the options (FormPresets).
    void ApplyEqPreset(const std::array<int, 10>& gains);
    void pmSaveEqPresetClick();
    // Keeps the sliders' gains under the name (the dialog's text as typed).
    void SaveEqPreset(const QString& typed);
    void DeleteEqPreset(const QString& name);
    void pmImportEqPresetClick();
    // Reads the file in the background; its curve reaches the sliders, and
    // its word the state panel's hint, through the event loop.
    void ImportEqPreset(const QString& path);
    bool ImportingEqPreset() const { return FImportsRunning > 0; }
    std::vector<QString> EqPresetNames();

    // The player's commands for other controllers, each through the
    // handler its button or control calls.
    void Raise() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void Next() override;
    void Previous() override;
    void SeekTo(int ms) override;
    void Open(const QString& name) override;
    int State() const override;
    QString FileName() const override;
    TrackTitles Titles() const override;
    int Position() const override;
    int Length() const override;
    int TrackCount() const override;
    int Volume() const override;
    void SetVolume(int volume) override;
    bool SingleRepeatOn() const override;
    void SetSingleRepeat(bool on) override;
    bool ShuffleOn() const override;
    void SetShuffle(bool on) override;

    // Keyboard: runs the command of a virtual key code; true when taken.
    bool KeyCommand(int virtualKey);

    // Playlist panel.
    void btnOpenMouseUp(Qt::MouseButton button);
    void myFileOpen();
    void myFolderOpen();
    void btnClearClick();
    void btnSaveClick();
    void btnUpClick();
    void btnDownClick();
    void btnDeleteClick();
    void btnNamhenClick();
    void ListBoxDblClick();
    void RefreshList();
    void AddCommandLine(const QStringList& paths);
    // The same, tracks told by the given formats whatever the option says.
    void AddCommandLine(const QStringList& paths, TrackFormats formats);
    // The dropped names in order: files are added, folders searched.
    void WMDropFiles(const QStringList& names);
    // Files and addresses a later start from the desktop handed over: the
    // window comes forward and they are added as dropped ones, in every
    // format.
    void OpenHandedOver(const QStringList& names);
    // Addresses typed into the dialog of pmOpenAddress.
    void pmOpenAddressClick();
    // What the clipboard (or the selection) names, added as a drop.
    void PasteAddresses(QClipboard::Mode mode);
    // What a text names, added as a drop; what it refused goes to the hint.
    void AddAddresses(const TypedAddresses& read);
    void FindFile1Find(TFindFile& sender, const TFindData& data, const QString& currentDir, bool& cancel);
    static bool IsFolder(const QString& name);
    // An add action is gathering names; a second one is refused meanwhile.
    bool Searching() const { return FoundFiles != nullptr; }

    TAudioObject& player() { return *FPlayer; }
    const TTagShelf& tagShelf() const { return *FTags; }
    const QImage& TrackPosBitmap() const { return FTrackPosBitmap; }

    // Window state shared by the handlers.
    bool AlwaysOnTop = false;
    int PanelLayout = 7;
    bool SingleRepeat = false;
    QString ExeFolder;
    std::array<int, 10> EqGains{};
    int ReverbMix = -96;

    // Controls, named as the handlers know them (also their object names).
    QFrame* pnlPlay = nullptr;
    TSpeedButton* btnPre = nullptr;
    TSpeedButton* btnPlay = nullptr;
    TSpeedButton* btnPause = nullptr;
    TSpeedButton* btnStop = nullptr;
    TSpeedButton* btnNext = nullptr;
    QLabel* Panel_Stat = nullptr;
    QLabel* pnlUrl = nullptr;
    TSpeedButton* btnEqFlat = nullptr;
    TSpeedButton* btnFormSize = nullptr;

    QFrame* pnlTime = nullptr;
    QLabel* lblTime = nullptr;
    TTrackPosImage* ImageTrackPos = nullptr;
    QProgressBar* pbarDL = nullptr;

    QFrame* pnlVolEq = nullptr;
    TKnob* KnobVol = nullptr;
    TKnob* KnobPan = nullptr;
    QCheckBox* cbRev = nullptr;
    std::array<QSlider*, 10> TrackBars{};

    QFrame* pnlImage = nullptr;
    TAnalogMeter* AnalogMeterL = nullptr;
    TAnalogMeter* AnalogMeterR = nullptr;
    TGaugePaintBox* GaugePaintBox = nullptr;

    QFrame* pnlList = nullptr;
    QFrame* pnlListL = nullptr;
    QFrame* pnlListR = nullptr;
    TSpeedButton* btnOpen = nullptr;
    TSpeedButton* btnClear = nullptr;
    TSpeedButton* btnSave = nullptr;
    QCheckBox* cbTanRip = nullptr;
    TUpDown* UpDown1 = nullptr;
    TSpeedButton* btnUp = nullptr;
    TSpeedButton* btnDown = nullptr;
    TSpeedButton* btnDelete = nullptr;
    TSpeedButton* btnNamhen = nullptr;
    QListView* ListBox = nullptr;
    TFindFile* FindFile1 = nullptr;
    // Our own readme window, made when the desktop has no opener for it.
    TReadmeWindow* FReadmeWindow = nullptr;
    // Names gathered by the running add action; null between actions.
    std::unique_ptr<QStringList> FoundFiles;

    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    std::array<QAction*, 8> pmP{};
    QAction* pmSaizenmen = nullptr;
    QAction* pmReadmeHyoj = nullptr;
    QMenu* pmOptions = nullptr;
    QAction* pmMoreFormats = nullptr;
    QAction* pmTagTitles = nullptr;
    QMenu* pmReplayGain = nullptr;
    std::array<QAction*, 3> pmReplayGainMode{};  // off, track, album
    QMenu* pmPreamp = nullptr;
    std::array<QAction*, 11> pmPreampDb{};  // +15 dB down to -15 dB, 3 dB apart
    QAction* pmClipGuard = nullptr;
    QAction* pmShuffle = nullptr;
    QMenu* pmSleep = nullptr;
    std::array<QAction*, 5> pmSleepMinutes{};  // 15, 30, 45, 60 and 90 minutes
    QAction* pmSleepTrackEnd = nullptr;
    QAction* pmSleepListEnd = nullptr;
    QAction* pmSleepOff = nullptr;
    QMenu* pmEqPresets = nullptr;
    QAction* pmSaveEqPreset = nullptr;
    QMenu* pmDeleteEqPreset = nullptr;
    QAction* pmImportEqPreset = nullptr;
    QAction* pmWheelKnobs = nullptr;
    QAction* pmStripDrag = nullptr;
    QMenu* pmLanguage = nullptr;
    QAction* pmLanguageJapanese = nullptr;
    QAction* pmLanguageEnglish = nullptr;
    QAction* pmGlobalShortcuts = nullptr;
    QAction* pmUrlPanel = nullptr;
    QAction* pmOpenAddress = nullptr;
    // The sinks, "既定" first, made anew from the last list heard whenever
    // the menu opens and, while it is open, whenever the list changes.
    QMenu* pmOutputDevice = nullptr;
    QAction* pmReadme = nullptr;
    QAction* pmSyuryo = nullptr;

    QTimer* TimerVU = nullptr;
    QTimer* Timer_Stat = nullptr;
    QTimer* Timer_DL = nullptr;
    QTimer* Timer_Next = nullptr;

    // Runs before every timer handler, inside its guard: tests throw from it
    // to see a failing handler stop only its own timer.
    std::function<void(QTimer*)> BeforeTick;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void createControls();
    void createPlayPanel();
    void createTimePanel();
    void createSoundPanel();
    void createImagePanel();
    void createMeters();
    void createListPanel();
    void createMenus();
    void createOptionsMenu();
    void connectOptions();
    void fillOutputDevices();
    // What the state panel's hint says while the chosen sink is missing.
    QString outputDeviceNotice() const;
    // Hands the options to the parts that act on them and marks the menu.
    void applyOptions();
    void createSleepMenu();
    TSleepPlace sleepPlace() const;
    void syncSleep();
    void endSleep();
    void sleepStop();
    void sleepTick();
    // At a track's end: the timer stops here, and has stopped the player.
    bool sleepStopsHere();
    bool sleepEndsThisTrack() const;
    QString sleepHint();
    void createEqPresetMenu();
    EqPresetStore& eqPresets();  // read at its first use
    void refreshUserPresets();
    void eqPresetImported(quint64 serial, const QString& path, const EqFileRead& read);
    QString importPreamp(double db);
    void notePreset(const QString& text, bool popUp = true);
    void createTimers();
    void nameControls();  // what a screen reader calls each control (FormAccess)
    void nameByTexts();
    void connectHandlers();
    void connectTransport();
    void connectSound();
    void connectLayout();
    void connectPlaylist();
    void setClientHeight(int height);
    void setListHeight(int height);
    int visiblePanelsHeight() const;
    void applyAlwaysOnTop(bool onTop);
    void openReadme();
    // Runs a timer handler; a failure stops that timer only.
    void guardedTick(QTimer* timer, void (TForm1::*handler)());
    void drawTrackPos(int position, int length, const QString& title);
    // The strip and the time label for a position, as the status tick shows them.
    void showStatus(int position, int length);
    int stripTarget(int x) const;  // the strip's pixel x as milliseconds of the track
    int selectedIndex() const;
    void selectIndex(int index);
    bool listShown() const;
    void setUpPlaylistPanel();
    void searchFolder(const QString& folder);
    void addGathered(const QStringList& names, std::optional<TrackFormats> formats = std::nullopt);
    void addDropped(const QStringList& names, std::optional<TrackFormats> formats);
    // A press on "Drop URL" with its option chosen; true when it was taken.
    bool urlPanelPressed(const QMouseEvent& event);
    void noteSkippedFormats();
    enum class FileDialogKind { Files, Folder, Save, EqPreset };
    QFileDialog& fileDialog(FileDialogKind kind, const std::function<void(QFileDialog&)>& setUp);

    TFormOptions FOptions;
    PlayerOptions FPlayerOptions;
    std::array<QFileDialog*, 4> FFileDialogs{};  // children, each made at its first use
    std::unique_ptr<TAudioObject> FPlayer;
    std::unique_ptr<TTagShelf> FTags;  // what the list shows and the desktop is told of tags
    void tagsArrived(const std::vector<QString>& titles, bool now);
    bool FListingPosted = false;  // the list is being handed to the tag reader
    bool FListAgain = false;      // and has changed since it was last taken
    void listForTags(QStringList files, qsizetype from);
    TPlaylistModel* FListModel = nullptr;
    QImage FTrackPosBitmap;
    std::unique_ptr<TSpectrumDisplay> FSpectrum;
    QString FDrawnStrip;                // what the strip shows, so an idle tick paints nothing
    std::optional<QString> FStripFile;  // the name whose title the strip shows
    QString FStripStation;              // and what its stream said of itself then
    QString FStripSong;
    QString FStripTitle;  // that title as shown
    std::optional<int> FStripDragX;     // where a drag on the strip would seek to
    QString FSkippedNotice;             // what the last add left out for want of more formats
    QString FAddressNotice;             // what the last typed or pasted text left out
    bool FSkippedNoticeShown = false;   // popped up once this run; later adds only set the hint
    std::unique_ptr<EqPresetStore> FEqPresets;
    std::vector<QAction*> FUserPresetItems;  // in pmEqPresets, made anew when it shows
    QAction* FUserPresetsMark = nullptr;     // the separator they follow
    UiLanguage FStartLanguage = UiLanguage::Japanese;  // the texts' language in this run
    QString FLanguageNotice;                           // a language chosen for the next start
    QString FPresetNotice;                   // what the last preset action did, for the hint
    quint64 FImportSerial = 0;               // the latest import; earlier ones are given up
    int FImportsRunning = 0;
    bool FDevicesAsked = false;         // the device menu was opened: the sinks are listened for
    uint64_t FDeviceSerial = 0;         // of the list it shows
    QTimer* FDeviceWatch = nullptr;     // looks for a new list while that menu is open
    // Descriptions seen this run, by name: a sink gone is still named as
    // people know it.
    std::vector<std::pair<QString, QString>> FDeviceDescriptions;
    bool FShown = false;
    bool FQuitting = false;
    bool FWriteSettings = true;
    bool FVuResting = false;  // TimerVU stopped while it has nothing to show
    int FLastTickState = 0;   // the state Timer_Next saw last
    std::unique_ptr<TSleepTimer> FSleep;
    int FSleepFadeLength = 0;  // of the fade last handed to the engine
    void setTickPace(int interval);
    void wakeVuTimer();
    void restVuTimer();
};
