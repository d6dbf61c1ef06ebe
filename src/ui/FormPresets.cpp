// Equaliser presets, in the options submenu: the built-in curves, the
// user's own (saved under a name, deleted), and curves imported from other
// players' files. Nothing of this is read at start: every run begins flat.

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QToolTip>

#include <cmath>
#include <memory>
#include <thread>

#include "presets/EqFile.h"
#include "presets/EqPresets.h"
#include "ui/MainForm.h"
#include "ui/WordDlg.h"

namespace {

// A name as a menu shows it: an ampersand is no shortcut.
QString menuText(const QString& name)
{
    QString text = name;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString faultText(EqFileFault fault)
{
    switch (fault) {
    case EqFileFault::None:
        break;
    case EqFileFault::Unreadable:
        return QCoreApplication::translate("TForm1", "読めません");
    case EqFileFault::Empty:
        return QCoreApplication::translate("TForm1", "空のファイルです");
    case EqFileFault::Huge:
        return QCoreApplication::translate("TForm1", "大きすぎます(1 MB まで)");
    case EqFileFault::Binary:
        return QCoreApplication::translate("TForm1", "バイナリファイルです");
    case EqFileFault::WrongKind:
        return QCoreApplication::translate("TForm1", "イコライザーの形式ではありません");
    case EqFileFault::BadValue:
        return QCoreApplication::translate("TForm1", "値が不正です");
    case EqFileFault::Cut:
        return QCoreApplication::translate("TForm1", "途中で切れています");
    }
    return QString();
}

QString dbText(long db)
{
    return db > 0 ? QStringLiteral("+%1 dB").arg(db) : QStringLiteral("%1 dB").arg(db);
}

}  // namespace

void TForm1::createEqPresetMenu()
{
    pmEqPresets = pmOptions->addMenu(tr("イコライザープリセット"));
    pmEqPresets->setObjectName(QStringLiteral("pmEqPresets"));
    const std::vector<EqPreset>& builtIn = BuiltInEqPresets();
    for (size_t n = 0; n < builtIn.size(); ++n) {
        QAction* item = pmEqPresets->addAction(menuText(builtIn[n].name));
        item->setObjectName(QStringLiteral("pmEqBuiltIn%1").arg(n));
        connect(item, &QAction::triggered, this, [this, gains = builtIn[n].gains] { ApplyEqPreset(gains); });
    }
    FUserPresetsMark = pmEqPresets->addSeparator();
    FUserPresetsMark->setObjectName(QStringLiteral("NEqUser"));
    pmEqPresets->addSeparator()->setObjectName(QStringLiteral("NEqSave"));
    pmSaveEqPreset = pmEqPresets->addAction(tr("現在の設定を保存..."));
    pmSaveEqPreset->setObjectName(QStringLiteral("pmSaveEqPreset"));
    pmDeleteEqPreset = pmEqPresets->addMenu(tr("削除"));
    pmDeleteEqPreset->setObjectName(QStringLiteral("pmDeleteEqPreset"));
    pmEqPresets->addSeparator()->setObjectName(QStringLiteral("NEqImport"));
    pmImportEqPreset = pmEqPresets->addAction(tr("読み込み..."));
    pmImportEqPreset->setObjectName(QStringLiteral("pmImportEqPreset"));

    connect(pmSaveEqPreset, &QAction::triggered, this, [this] { pmSaveEqPresetClick(); });
    connect(pmImportEqPreset, &QAction::triggered, this, [this] { pmImportEqPresetClick(); });
    // The user's presets are read when first shown, not at start.
    connect(pmEqPresets, &QMenu::aboutToShow, this, [this] { refreshUserPresets(); });
}

EqPresetStore& TForm1::eqPresets()
{
    if (!FEqPresets)
        FEqPresets = std::make_unique<EqPresetStore>(
            FOptions.settingsFile.isEmpty() ? QString() : EqPresetsFileFor(FOptions.settingsFile));
    return *FEqPresets;
}

void TForm1::refreshUserPresets()
{
    for (QAction* item : FUserPresetItems)
        delete item;
    FUserPresetItems.clear();
    pmDeleteEqPreset->clear();
    const std::vector<EqPreset>& presets = eqPresets().presets();
    QAction* after = pmEqPresets->actions().value(pmEqPresets->actions().indexOf(FUserPresetsMark) + 1);
    for (size_t n = 0; n < presets.size(); ++n) {
        auto* item = new QAction(menuText(presets[n].name), pmEqPresets);
        item->setObjectName(QStringLiteral("pmEqUser%1").arg(n));
        connect(item, &QAction::triggered, this, [this, gains = presets[n].gains] { ApplyEqPreset(gains); });
        pmEqPresets->insertAction(after, item);
        FUserPresetItems.push_back(item);
        QAction* remove = pmDeleteEqPreset->addAction(menuText(presets[n].name));
        remove->setObjectName(QStringLiteral("pmDeleteEqUser%1").arg(n));
        connect(remove, &QAction::triggered, this, [this, name = presets[n].name] { DeleteEqPreset(name); });
    }
    pmDeleteEqPreset->setEnabled(!presets.empty());
}

std::vector<QString> TForm1::EqPresetNames()
{
    std::vector<QString> names;
    for (const EqPreset& preset : eqPresets().presets())
        names.push_back(preset.name);
    return names;
}

// Through the sliders, as a hand would set them: each moved slider runs the
// band change once, as the flat button does.
void TForm1::ApplyEqPreset(const std::array<int, 10>& gains)
{
    for (size_t n = 0; n < TrackBars.size(); ++n)
        TrackBars[n]->setValue(-std::clamp(gains[n], -15, 15));
}

void TForm1::pmSaveEqPresetClick()
{
    TwordDlg dialog(QString(), this);
    dialog.setWindowTitle(tr("イコライザープリセットの保存"));
    dialog.Label1->setText(tr("プリセットの名前"));
    dialog.Label1->adjustSize();
    if (dialog.exec() != QDialog::Accepted)
        return;
    SaveEqPreset(dialog.name());
}

void TForm1::SaveEqPreset(const QString& typed)
{
    const QString name = EqPresetStore::keptName(typed);
    switch (eqPresets().save(name, EqGains)) {
    case EqPresetStore::Saved::Added:
    case EqPresetStore::Saved::Replaced:
        notePreset(tr("イコライザープリセット「%1」を保存しました").arg(name));
        break;
    case EqPresetStore::Saved::NoName:
        notePreset(tr("イコライザープリセットを保存できません: 名前がありません"));
        break;
    case EqPresetStore::Saved::Full:
        notePreset(tr("イコライザープリセットを保存できません: %1 個までです").arg(EqPresetStore::kMaxPresets));
        break;
    case EqPresetStore::Saved::WriteFailed:
        notePreset(tr("イコライザープリセットを保存できません: 書き込めません"));
        break;
    }
}

void TForm1::DeleteEqPreset(const QString& name)
{
    if (eqPresets().remove(name))
        notePreset(tr("イコライザープリセット「%1」を削除しました").arg(name));
    else
        notePreset(tr("イコライザープリセット「%1」を削除できません").arg(name));
}

void TForm1::pmImportEqPresetClick()
{
    QFileDialog& dialog = fileDialog(FileDialogKind::EqPreset, [](QFileDialog& d) {
        d.setWindowTitle(tr("イコライザープリセットを読み込む"));
        d.setFileMode(QFileDialog::ExistingFile);
        d.setNameFilters({tr("イコライザー (*.[eE][qQ][fF] *.[qQ]1 *.[fF][eE][qQ] *.[tT][xX][tT])"),
                          QStringLiteral("Any file (*)")});
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    ImportEqPreset(dialog.selectedFiles().first());
}

// The file is read on a thread of its own, within a hard size cap: a file
// on a slow or hung disk never holds the window. The latest import wins.
void TForm1::ImportEqPreset(const QString& path)
{
    const quint64 serial = ++FImportSerial;
    FImportsRunning++;
    notePreset(tr("イコライザープリセットを読み込み中: %1").arg(QFileInfo(path).fileName()), false);
    QPointer<TForm1> form(this);
    std::thread([form, serial, path] {
        auto read = std::make_shared<EqFileRead>(ReadEqFile(path));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [form, serial, path, read] {
                if (form)
                    form->eqPresetImported(serial, path, *read);
            },
            Qt::QueuedConnection);
    }).detach();
}

void TForm1::eqPresetImported(quint64 serial, const QString& path, const EqFileRead& read)
{
    FImportsRunning--;
    if (serial != FImportSerial || FQuitting)
        return;
    const QString fileName = QFileInfo(path).fileName();
    if (read.fault != EqFileFault::None || read.curves.empty()) {
        QString why = faultText(read.fault);
        if (!read.detail.isEmpty())
            why += QStringLiteral(" (%1)").arg(read.detail);
        notePreset(tr("イコライザープリセットを読み込めません: %1: %2").arg(fileName, why));
        return;
    }

    // One curve takes the file's name, as the user chose it; a library's
    // curves take their own.
    const QString base = QFileInfo(path).completeBaseName();
    std::vector<EqPreset> curves;
    bool clamped = false;
    for (size_t n = 0; n < read.curves.size(); ++n) {
        const ImportedCurve& curve = read.curves[n];
        QString name = read.curves.size() == 1 ? base : EqPresetStore::keptName(curve.name);
        if (EqPresetStore::keptName(name).isEmpty())
            name = QStringLiteral("%1 (%2)").arg(base).arg(n + 1);
        const SampledCurve sampled = SampleCurve(curve.points);
        clamped = clamped || sampled.clamped;
        curves.push_back({EqPresetStore::keptName(name), sampled.gains});
    }
    const std::vector<EqPresetStore::Saved> saved = eqPresets().save(curves);
    const auto kept = std::count_if(saved.begin(), saved.end(), [](EqPresetStore::Saved s) {
        return s == EqPresetStore::Saved::Added || s == EqPresetStore::Saved::Replaced;
    });
    ApplyEqPreset(curves.front().gains);

    QStringList notes;
    QString text = tr("イコライザープリセット「%1」を読み込みました").arg(curves.front().name);
    if (read.curves.size() > 1)
        notes << tr("%1 個のうち %2 個をプリセットに追加").arg(read.curves.size()).arg(kept);
    else if (kept == 0)
        notes << tr("プリセットには保存できませんでした");
    if (clamped)
        notes << tr("±15 dB を超えるバンドは ±15 dB にしました");
    if (const std::optional<double>& preamp = read.curves.front().preampDb)
        if (QString said = importPreamp(*preamp); !said.isEmpty())
            notes << said;
    if (!notes.isEmpty())
        text += tr("(%1)").arg(notes.join(tr("、")));
    notePreset(text);
}

// A curve's preamp goes to the ReplayGain preamp, the one gain stage ahead of
// the equaliser; that stage is heard only while ReplayGain is on, and a
// preamp is never taken as a reason to turn ReplayGain on, since that would
// change the loudness of every tagged track.
QString TForm1::importPreamp(double db)
{
    const long rounded = std::lround(db);
    const bool on = FPlayerOptions.replayGain != ReplayGainMode::Off;
    if (std::abs(rounded) > 15)
        return tr("プリアンプ %1 は ±15 dB を超えるため使いませんでした").arg(dbText(rounded));
    if (!on) {
        if (rounded == 0)
            return QString();
        return tr("プリアンプ %1 は使いませんでした: リプレイゲインが「使わない」のときは効きません")
            .arg(dbText(rounded));
    }
    if (rounded == FPlayerOptions.replayGainPreampDb)
        return QString();
    PlayerOptions options = FPlayerOptions;
    options.replayGainPreampDb = int(rounded);
    SetOptions(options);
    return tr("リプレイゲインのプリアンプを %1 にしました").arg(dbText(rounded));
}

// The word stays in the state panel's hint until the next preset action;
// the result of an action also shows at once, since the user waits for it.
void TForm1::notePreset(const QString& text, bool popUp)
{
    FPresetNotice = text;
    if (!popUp || !isVisible() || isMinimized())
        return;
    QToolTip::showText(Panel_Stat->mapToGlobal(QPoint(0, Panel_Stat->height())), FPresetNotice, Panel_Stat);
}
