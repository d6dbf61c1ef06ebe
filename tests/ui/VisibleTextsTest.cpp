// Every text the window shows: its widgets, every menu and submenu, every
// dialog it opens and the state panel's hints in the states that make
// them. In Japanese (the default) they are the texts recorded before the
// window could speak English; in English none has a Japanese character.

#include <QAbstractButton>
#include <QAction>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTranslator>
#include <QXmlStreamReader>

#include <filesystem>
#include <map>

#include "PlaylistPanelFixture.h"
#include "RunEventsUntil.h"
#include "engine/sound/output/Output.h"
#include "ui/AddressDlg.h"
#include "ui/ReadmeWindow.h"
#include "ui/SleepTimer.h"
#include "ui/SpeedButton.h"
#include "ui/UiLanguage.h"
#include "ui/WordDlg.h"

namespace {

// One text where the user sees it: "where property" and the text, a line
// break written as \n.
using Texts = std::map<QString, QString>;

void addText(Texts& texts, const QString& where, const char* property, const QString& text)
{
    if (text.isEmpty())
        return;
    QString key = where + QLatin1Char(' ') + QLatin1String(property);
    // A second text at the same place (two unnamed items) gets a number.
    for (int n = 2; texts.count(key); ++n)
        key = where + QLatin1Char('#') + QString::number(n) + QLatin1Char(' ') + QLatin1String(property);
    texts[key] = text;
}

QString nameOf(const QObject* object)
{
    return object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className())
                                          : object->objectName();
}

// The widget's path of names below its window.
QString pathOf(const QWidget* widget)
{
    QString path = nameOf(widget);
    for (const QWidget* up = widget->parentWidget(); up && !widget->isWindow(); up = up->parentWidget()) {
        path = nameOf(up) + QLatin1Char('/') + path;
        if (up->isWindow())
            break;
    }
    return path;
}

void addWidget(Texts& texts, const QWidget* w)
{
    const QString where = pathOf(w);
    addText(texts, where, "toolTip", w->toolTip());
    addText(texts, where, "accessibleName", w->accessibleName());
    addText(texts, where, "accessibleDescription", w->accessibleDescription());
    addText(texts, where, "statusTip", w->statusTip());
    addText(texts, where, "whatsThis", w->whatsThis());
    if (w->isWindow())
        addText(texts, where, "windowTitle", w->windowTitle());
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        addText(texts, where, "text", button->text());
    if (const auto* label = qobject_cast<const QLabel*>(w))
        addText(texts, where, "text", label->text());
    if (const auto* box = qobject_cast<const QGroupBox*>(w))
        addText(texts, where, "title", box->title());
}

// A window and everything on it, menus aside.
void addWindow(Texts& texts, const QWidget* window)
{
    addWidget(texts, window);
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!qobject_cast<const QMenu*>(w) && w->window() == window)
            addWidget(texts, w);
    }
}

void addMenu(Texts& texts, const QMenu* menu, const QString& where)
{
    addText(texts, where, "title", menu->title());
    addText(texts, where, "toolTip", menu->toolTip());
    const QList<QAction*> items = menu->actions();
    for (int i = 0; i < items.size(); ++i) {
        const QAction* item = items[i];
        // Named as the item or its submenu is, so that items added later
        // do not rename the others.
        QString name = item->objectName();
        if (name.isEmpty() && item->menu())
            name = item->menu()->objectName();
        const QString at = where + QLatin1Char('/') + (name.isEmpty() ? QString::number(i) : name);
        addText(texts, at, "text", item->text());
        // Qt makes an item's hint from its text; only one set by hand is its own.
        if (item->toolTip() != QString(item->text()).remove(QLatin1Char('&')))
            addText(texts, at, "toolTip", item->toolTip());
        addText(texts, at, "statusTip", item->statusTip());
        addText(texts, at, "whatsThis", item->whatsThis());
        if (item->menu())
            addMenu(texts, item->menu(), at);
    }
}

// Every menu of the window, submenus through their items.
void addMenus(Texts& texts, const QWidget& window)
{
    for (const QMenu* menu : window.findChildren<QMenu*>()) {
        if (!qobject_cast<const QMenu*>(menu->parent()))
            addMenu(texts, menu, nameOf(menu));
    }
}

// The texts in a form that can be kept in a file and compared.
QStringList textLines(const Texts& texts)
{
    QStringList out;
    for (const auto& [where, text] : texts)
        out << where + QLatin1Char('\t') + QString(text).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return out;
}

std::string repeated(int count, const std::string& line)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line;
    return text;
}

const QString kRecorded = QStringLiteral(QUAVIX_TEST_DATA "/ui-texts-ja.txt");

class VisibleTexts : public PanelTest {
protected:
    // Everything the window and its dialogs show, driven through the states
    // that change what they say. Paths of the temporary folder read "@".
    Texts walk()
    {
        Texts texts;
        TForm1& f = shown();
        f.SleepTimer().SetClock([this] { return now; });
        addWindow(texts, &f);
        addMenus(texts, f);

        const QString song = wav("song.wav", 2);
        f.player().AddFiles({song});
        f.RefreshList();
        select(0);
        dialog<TwordDlg>(texts, "rename", [&] { f.btnNamhen->click(); });
        dialog<TwordDlg>(texts, "preset", [&] { f.pmSaveEqPreset->trigger(); });
        dialog<TAddressDlg>(texts, "address", [&] { f.pmOpenAddress->trigger(); });
        fileDialog(texts, "open", [&] { f.myFileOpen(); });
        fileDialog(texts, "folder", [&] { f.myFolderOpen(); });
        fileDialog(texts, "save", [&] { f.btnSaveClick(); });
        fileDialog(texts, "import", [&] { f.pmImportEqPreset->trigger(); });

        wav("big/1.wav");
        whenSearching([&] {
            if (TDlgSinkouwide* progress = TDlgSinkouwide::FindWindow())
                addDialog(texts, "progress", progress);
        });
        f.WMDropFiles({folderPath("big")});

        testing_support::writeFile(dir.file("readme_quavix.txt"), "Quavix\n");
        f.pmReadme->trigger();
        if (auto* readme = f.findChild<TReadmeWindow*>()) {
            addDialog(texts, "readme", readme);
            readme->close();
        }

        hints(texts);
        return texts;
    }

    // The state panel's hint after each step, in the order a user could take.
    void hints(Texts& texts)
    {
        TForm1& f = *form;
        const auto note = [&](const char* step) {
            f.Timer_StatTimer();
            addText(texts, QStringLiteral("hint/") + QLatin1String(step), "toolTip", f.Panel_Stat->toolTip());
        };
        f.player().PlayTrack(0);
        note("playing");
        f.pmSleepMinutes[0]->trigger();
        note("sleepMinutes");
        f.pmSleepTrackEnd->trigger();
        note("sleepTrackEnd");
        f.pmSleepListEnd->trigger();
        note("sleepListEnd");
        f.pmSleepOff->trigger();

        testing_support::writeFile(dir.file("a.flac"), "x");
        testing_support::writeFile(dir.file("b.flac"), "x");
        f.WMDropFiles({QString::fromStdString(dir.file("a.flac"))});
        note("skippedOne");
        f.WMDropFiles({QString::fromStdString(dir.file("a.flac")), QString::fromStdString(dir.file("b.flac"))});
        note("skippedTwo");
        f.WMDropFiles({wav("other.wav")});

        f.SaveEqPreset(QStringLiteral("mine"));
        note("presetSaved");
        f.SaveEqPreset(QString());
        note("presetNoName");
        f.DeleteEqPreset(QStringLiteral("mine"));
        note("presetDeleted");
        f.DeleteEqPreset(QStringLiteral("none"));
        note("presetNotDeleted");
        const std::pair<const char*, std::string> files[] = {
            {"missing.feq", ""},
            {"empty.feq", ""},
            {"noise.eqf", testing_support::randomBytes(3000, 3)},
            {"list.feq", "[playlist]\nFile1=a.mp3\n"},
            {"nan.feq", repeated(9, "0\n") + "NaN\n" + repeated(8, "0\n")},
            {"short.feq", "0\n0\n"},
            {"loud.txt", "Preamp: -20 dB\nGraphicEQ: 20 30; 20000 5\n"},
            {"off.txt", "Preamp: -6 dB\nGraphicEQ: 20 5; 20000 5\n"},
        };
        for (const auto& [name, bytes] : files) {
            if (std::string(name) != "missing.feq")
                testing_support::writeFile(dir.file(name), bytes);
            importPreset(QString::fromStdString(dir.file(name)));
            note(name);
        }
        PlayerOptions options = f.Options();
        options.replayGain = ReplayGainMode::Track;
        f.SetOptions(options);
        importPreset(QString::fromStdString(dir.file("off.txt")));
        note("preampTaken");

        f.pmLanguageEnglish->trigger();
        note("languageEnglish");
        f.pmLanguageJapanese->trigger();
        note("languageJapanese");
    }

    void importPreset(const QString& path)
    {
        form->ImportEqPreset(path);
        testing_support::runEventsUntil([&] { return !form->ImportingEqPreset(); }, 10000);
    }

    void addDialog(Texts& texts, const char* name, const QWidget* window)
    {
        Texts own;
        addWindow(own, window);
        for (const auto& [where, text] : own)
            texts[QLatin1String(name) + QLatin1Char(':') + where] = text;
    }

    template <typename T>
    void dialog(Texts& texts, const char* name, const std::function<void()>& open)
    {
        bool seen = false;
        whenModal<T>([&](T& d) {
            addDialog(texts, name, &d);
            seen = true;
            d.reject();
        });
        open();
        EXPECT_TRUE(seen) << name << " dialog did not open";
    }

    // A file dialog is Qt's own: its title and file types are ours.
    void fileDialog(Texts& texts, const char* name, const std::function<void()>& open)
    {
        bool seen = false;
        whenModal<QFileDialog>([&](QFileDialog& d) {
            const QString where = QLatin1String(name) + QStringLiteral(":QFileDialog");
            addText(texts, where, "windowTitle", d.windowTitle());
            for (const QString& filter : d.nameFilters())
                addText(texts, where, "nameFilter", filter);
            seen = true;
            d.reject();
        });
        open();
        EXPECT_TRUE(seen) << name << " dialog did not open";
    }

    QStringList walkLines()
    {
        QStringList out = textLines(walk());
        const QString folder = QString::fromStdString(dir.path().string());
        out.replaceInStrings(folder, QStringLiteral("@"));
        return out;
    }

    int64_t now = 1'000'000;
};

// With no output device: the hint says the sound server is missing.
class VisibleTextsWithoutDevice : public FormTest {
protected:
    VisibleTextsWithoutDevice()
        : FormTest([](snd::Mixer& mixer, uint32_t) { return std::make_unique<snd::NullOutput>(mixer); })
    {
    }
};

QStringList recorded()
{
    QFile file(kRecorded);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST_F(VisibleTexts, JapaneseShowsTheTextsItAlwaysShowed)
{
    const QStringList now = walkLines();
    if (qEnvironmentVariableIsSet("QUAVIX_RECORD_TEXTS")) {
        QFile file(kRecorded);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write((now.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }
    const QStringList before = recorded();
    ASSERT_GT(before.size(), 100) << "no record in " << kRecorded.toStdString();
    // Every text recorded is still there, the same to the byte; a text
    // added since is not in the record.
    for (const QString& line : before)
        EXPECT_TRUE(now.contains(line)) << "changed or gone: " << line.toStdString();
}

TEST_F(VisibleTextsWithoutDevice, JapaneseServerHintIsAsItWas)
{
    TForm1& f = shown();
    f.Timer_StatTimer();
    EXPECT_EQ(f.Panel_Stat->toolTip(), QStringLiteral("サウンドサーバーに接続できません"));
}

// A character of the Japanese scripts: kana, kanji, the full-width forms
// and the Japanese punctuation.
const QRegularExpression
    kJapanese(QStringLiteral("[\\x{3000}-\\x{30ff}\\x{3400}-\\x{4dbf}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));

// The one Japanese word the English window keeps: the way back, in the
// language it leads to.
bool isTheWayBack(const QString& where, const QString& text)
{
    return where.endsWith(QStringLiteral("/pmLanguageJapanese text")) && text == QStringLiteral("日本語");
}

// A start after English was chosen: the settings say so, and the
// translation the build compiled is installed before the window is made,
// as main does.
template <typename Base>
class InEnglish : public Base {
protected:
    void SetUp() override
    {
        testing_support::writeFile(this->dir.file("quavix.ini"), "[options]\nlanguage=en\n");
        translation = InstallUiLanguage(ChosenUiLanguage(this->settingsFile()), QStringLiteral(QUAVIX_TRANSLATION_DIR));
        ASSERT_NE(translation, nullptr) << "no "
                                        << UiTranslationFile(QStringLiteral(QUAVIX_TRANSLATION_DIR)).toStdString();
    }
    void TearDown() override
    {
        this->form.reset();
        translation.reset();
    }
    std::unique_ptr<QTranslator> translation;
};

using EnglishTexts = InEnglish<VisibleTexts>;
using EnglishTextsWithoutDevice = InEnglish<VisibleTextsWithoutDevice>;

TEST_F(EnglishTexts, ShowNoJapaneseAnywhere)
{
    const Texts texts = walk();
    for (const auto& [where, text] : texts) {
        if (!isTheWayBack(where, text)) {
            EXPECT_FALSE(kJapanese.match(text).hasMatch())
                << "untranslated at " << where.toStdString() << ": " << text.toStdString();
        }
    }
    // The walk reached every place the Japanese one did.
    for (const QString& line : recorded()) {
        const QString where = line.section(QLatin1Char('\t'), 0, 0);
        EXPECT_TRUE(texts.count(where)) << "not reached in English: " << where.toStdString();
    }
    EXPECT_EQ(texts.at(QStringLiteral("PopupMenu2/pmOptionsItem text")), QStringLiteral("Options"));
    EXPECT_EQ(texts.at(QStringLiteral("PopupMenu2/pmSaizenmen text")), QStringLiteral("Always on top"));
    EXPECT_TRUE(texts.at(QStringLiteral("hint/languageJapanese toolTip"))
                    .endsWith(QStringLiteral("\nJapanese from the next start")));
    EXPECT_FALSE(texts.at(QStringLiteral("hint/languageEnglish toolTip")).contains(QStringLiteral("next start")))
        << "English is what runs";
}

TEST_F(EnglishTextsWithoutDevice, ServerHintIsEnglish)
{
    TForm1& f = shown();
    f.Timer_StatTimer();
    EXPECT_EQ(f.Panel_Stat->toolTip(), QStringLiteral("Cannot reach the sound server"));
}

// The choice waits for the next start, says so in both languages, and is
// kept; choosing the running language again takes the word back.
TEST_F(VisibleTexts, LanguageChosenIsKeptForTheNextStart)
{
    TForm1& f = shown();
    EXPECT_EQ(f.pmLanguage->title(), QStringLiteral("言語 / Language"));
    EXPECT_TRUE(f.pmLanguageJapanese->isChecked());
    f.pmLanguageEnglish->trigger();
    EXPECT_TRUE(f.pmLanguageEnglish->isChecked());
    EXPECT_FALSE(f.pmLanguageJapanese->isChecked());
    EXPECT_EQ(f.pmOptions->title(), QStringLiteral("オプション")) << "the texts change at the next start";
    f.Timer_StatTimer();
    EXPECT_EQ(f.Panel_Stat->toolTip(),
              QStringLiteral("次回の起動から English で表示します / English from the next start"));
    f.pmLanguageJapanese->trigger();
    f.Timer_StatTimer();
    EXPECT_EQ(f.Panel_Stat->toolTip(), QString());
    f.pmLanguageEnglish->trigger();
    closeWindow();
    EXPECT_NE(testing_support::readFile(dir.file("quavix.ini")).find("language=en\n"), std::string::npos);
    EXPECT_EQ(ChosenUiLanguage(settingsFile()), UiLanguage::English);
    EXPECT_TRUE(shown().pmLanguageEnglish->isChecked());
}

// A translation that is missing or not one leaves the texts Japanese.
TEST_F(VisibleTexts, EnglishWithoutItsTranslationStaysJapanese)
{
    EXPECT_EQ(InstallUiLanguage(UiLanguage::Japanese, QStringLiteral(QUAVIX_TRANSLATION_DIR)), nullptr);
    EXPECT_EQ(InstallUiLanguage(UiLanguage::English, QString::fromStdString(dir.path().string()) + QLatin1Char('/')),
              nullptr);
    testing_support::writeFile(dir.file("quavix_en.qm"), testing_support::randomBytes(5000, 7));
    EXPECT_EQ(InstallUiLanguage(UiLanguage::English, QString::fromStdString(dir.path().string()) + QLatin1Char('/')),
              nullptr);
    EXPECT_EQ(shown().pmOptions->title(), QStringLiteral("オプション"));
}

// The readme has both languages; our own window opens it at the English
// part in English, at the top in Japanese.
class ReadmePart : public FormTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReadmePart, OpensWhereTheWindowsLanguageBegins)
{
    const bool english = GetParam();
    const QString built = QStringLiteral(QUAVIX_TRANSLATION_DIR "readme_quavix.txt");
    ASSERT_TRUE(QFile::copy(built, QString::fromStdString(dir.file("readme_quavix.txt"))));
    std::unique_ptr<QTranslator> translation;
    if (english) {
        testing_support::writeFile(dir.file("quavix.ini"), "[options]\nlanguage=en\n");
        translation = InstallUiLanguage(ChosenUiLanguage(settingsFile()), QStringLiteral(QUAVIX_TRANSLATION_DIR));
    }
    TForm1& f = shown();
    f.pmReadme->trigger();
    auto* window = f.findChild<TReadmeWindow*>();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    const QTextBlock heading = window->Text->document()->find(QStringLiteral("[English]")).block();
    ASSERT_TRUE(heading.isValid());
    ASSERT_GT(heading.blockNumber(), 50);
    EXPECT_EQ(window->Text->verticalScrollBar()->value(), english ? heading.blockNumber() : 0);
    EXPECT_EQ(window->Text->textCursor().blockNumber(), english ? heading.blockNumber() : 0);
    form.reset();
}

INSTANTIATE_TEST_SUITE_P(Languages, ReadmePart, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "English" : "Japanese"; });

// The sources' every Japanese text goes through the translation and has an
// English one, so that texts the walk cannot reach are English too. What a
// failure names is the file and the text: add it with tr() and run
// `cmake --build build --target quavix_lupdate`, then write its English in
// translations/quavix_en.ts.
std::vector<std::pair<QString, QString>> japaneseLiterals(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString s = QString::fromUtf8(f.readAll());
    std::vector<std::pair<QString, QString>> out;  // the text before, the literal
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.mid(i, 2) == QLatin1String("//")) {
            i = s.indexOf(QLatin1Char('\n'), i);
            if (i < 0)
                break;
        } else if (s.mid(i, 2) == QLatin1String("/*")) {
            i = s.indexOf(QLatin1String("*/"), i);
            if (i < 0)
                break;
            ++i;
        } else if (s[i] == QLatin1Char('\'')) {
            i += s.mid(i, 3) == QLatin1String("'\\\\") ? 3 : 2;  // a character
            while (i < s.size() && s[i] != QLatin1Char('\''))
                ++i;
        } else if (s[i] == QLatin1Char('"')) {
            const qsizetype start = i++;
            while (i < s.size() && s[i] != QLatin1Char('"'))
                i += s[i] == QLatin1Char('\\') ? 2 : 1;
            const QString literal = s.mid(start + 1, i - start - 1);
            if (kJapanese.match(literal).hasMatch())
                out.emplace_back(s.mid(std::max<qsizetype>(0, start - 60), std::min<qsizetype>(start, 60)), literal);
        }
    }
    return out;
}

struct Message {
    QString source;
    QString translation;
    bool finished;
};

std::vector<Message> translationSource()
{
    QFile file(QStringLiteral(QUAVIX_SOURCE_DIR "/translations/quavix_en.ts"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    std::vector<Message> messages;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("source"))
            messages.push_back({xml.readElementText(), QString(), true});
        else if (xml.isStartElement() && xml.name() == QLatin1String("translation") && !messages.empty()) {
            messages.back().finished = xml.attributes().value(QLatin1String("type")).isEmpty();
            messages.back().translation = xml.readElementText();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return messages;
}

TEST(TranslationSource, EveryJapaneseTextOfTheSourcesHasItsEnglish)
{
    std::map<QString, QString> english;
    for (const Message& m : translationSource()) {
        EXPECT_TRUE(m.finished && !m.translation.isEmpty()) << "no English for: " << m.source.toStdString();
        EXPECT_FALSE(kJapanese.match(m.translation).hasMatch())
            << "Japanese in the English of: " << m.source.toStdString();
        english[m.source] = m.translation;
    }
    // A font's name and the language's own name are not texts to translate.
    const QStringList kept{QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("日本語")};
    const QRegularExpression translated(
        QStringLiteral(R"((\btr\(|translate\("\w+",\s*|QT_TRANSLATE_NOOP\("\w+",\s*)$)"));
    int seen = 0;
    QDirIterator files(QStringLiteral(QUAVIX_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        for (const auto& [before, literal] : japaneseLiterals(file)) {
            if (kept.contains(literal))
                continue;
            ++seen;
            const std::string where = file.mid(int(sizeof(QUAVIX_SOURCE_DIR))).toStdString();
            EXPECT_TRUE(translated.match(before).hasMatch())
                << where << ": not through tr(): " << literal.toStdString();
            EXPECT_TRUE(english.count(literal))
                << where << ": not in the translation source: " << literal.toStdString();
        }
    }
    EXPECT_GT(seen, 90);
}

}  // namespace
