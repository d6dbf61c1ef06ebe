// What a screen reader calls each control: the short part of its hint, or
// a name of its own where the hint is no name (or there is none). Labels
// are called by the text they show.

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QSlider>

#include "ui/Accessibility.h"
#include "ui/Knob.h"
#include "ui/MainForm.h"
#include "ui/SpeedButton.h"
#include "ui/TrackPosImage.h"
#include "ui/UpDown.h"
#include "visual/AnalogMeter.h"
#include "visual/GaugePaintBox.h"

void TForm1::nameControls()
{
    InstallAccessibleFactory();
    for (QWidget* control :
         std::initializer_list<QWidget*>{btnPre,  btnPlay,  btnPause, btnStop,  btnNext, btnEqFlat,     btnFormSize,
                                         btnOpen, btnClear, btnSave,  btnUp,    btnDown, btnDelete,     btnNamhen,
                                         KnobVol, KnobPan,  cbRev,    cbTanRip, UpDown1, ImageTrackPos, pbarDL})
        NameFromHint(control);
    nameByTexts();
    // A language chosen while the window is open renames what has no hint.
    OnLanguageChange(this, [this] { nameByTexts(); });
}

void TForm1::nameByTexts()
{
    // The sliders share one hint; each is told by its band (the engine's centres).
    static const char* const bands[10] = {"80 Hz", "120 Hz", "250 Hz", "500 Hz", "750 Hz",
                                          "1 kHz", "2 kHz",  "4 kHz",  "8 kHz",  "16 kHz"};
    for (size_t n = 0; n < TrackBars.size(); ++n)
        TrackBars[n]->setAccessibleName(tr("イコライザー %1").arg(QLatin1String(bands[n])));

    ListBox->setAccessibleName(tr("プレイリスト"));
    AnalogMeterL->setAccessibleName(AnalogMeterL->Caption());
    AnalogMeterR->setAccessibleName(AnalogMeterR->Caption());
    GaugePaintBox->setAccessibleName(tr("スペクトラム"));

    pnlPlay->setAccessibleName(tr("再生操作"));
    pnlTime->setAccessibleName(tr("再生位置"));
    pnlVolEq->setAccessibleName(tr("音量とイコライザー"));
    pnlImage->setAccessibleName(tr("メーター"));
    pnlList->setAccessibleName(tr("プレイリスト画面"));
    pnlListL->setAccessibleName(tr("プレイリスト操作"));
    pnlListR->setAccessibleName(tr("選択した曲の操作"));
}
