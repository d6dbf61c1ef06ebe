// The built-in curves, and the user's own kept beside the settings: saved,
// replaced and deleted through a whole-file replace, read back by a new
// store as a restart reads them, nonsense in the file passed over.

#include <set>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "presets/EqPresets.h"

namespace {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

TEST(BuiltInEqPresets, AreWholeDecibelsWithinTheSlidersFlatFirst)
{
    const std::vector<EqPreset>& presets = BuiltInEqPresets();
    // Fatal, since the first preset is looked at next. The 18 are Flat and the 17 names listed at
    // the end of the test.
    ASSERT_GE(presets.size(), 18u);
    EXPECT_EQ(presets[0].name, QStringLiteral("Flat"));
    EXPECT_EQ(presets[0].gains, EqGainArray{});
    std::set<QString> names;
    for (const EqPreset& p : presets) {
        // insert() reports false for a name already in the set. Names are compared in lower case,
        // so two that differ only in case count as the same.
        EXPECT_TRUE(names.insert(p.name.toLower()).second) << p.name.toStdString() << " twice";
        for (const int g : p.gains)
            EXPECT_LE(std::abs(g), kEqMaxGainDb) << p.name.toStdString();
        // Compares addresses to skip the first preset, the one that is meant to be flat; this
        // needs the loop to go by reference.
        if (&p != &presets[0]) {
            EXPECT_NE(p.gains, EqGainArray{}) << p.name.toStdString() << " is flat";
        }
    }
    for (const char* known :
         {"Rock", "Pop", "Classical", "Dance", "Full Bass", "Full Treble", "Full Bass & Treble", "Club", "Live",
          "Party", "Reggae", "Ska", "Soft", "Soft Rock", "Techno", "Laptop Speakers/Headphones", "Large Hall"})
        EXPECT_TRUE(names.count(QString::fromUtf8(known).toLower())) << known;
}

class PresetStoreTest : public ::testing::Test {
protected:
    // The folder is new for each test, so every store starts without a file unless the test writes
    // one.
    QString path() const { return QString::fromStdString(FDir.file("quavix-presets.ini")); }
    TempDir FDir;
};

TEST_F(PresetStoreTest, SavedPresetsComeBackInANewStore)
{
    {
        // The inner block ends this store before the next one opens, so what is checked afterwards
        // can only have come from the file.
        EqPresetStore store(path());
        EXPECT_TRUE(store.presets().empty());
        EXPECT_EQ(store.save(QStringLiteral("夜のロック"), {5, 4, 2, -2, -3, -1, 2, 4, 5, 6}),
                  EqPresetStore::Saved::Added);
        // The equals sign, semicolon and brackets all have a meaning in an INI file and must still
        // come back as part of the name.
        EXPECT_EQ(store.save(QStringLiteral("Quiet = soft; [x]"), {-1, 0, 0, 0, 0, 0, 0, 0, 0, -15}),
                  EqPresetStore::Saved::Added);
        EXPECT_EQ(store.save(QStringLiteral("夜のロック"), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}),
                  EqPresetStore::Saved::Replaced);
    }
    const EqPresetStore again(path());
    ASSERT_EQ(again.presets().size(), 2u);
    // The replaced preset keeps its first place and is not moved behind the one saved after it.
    EXPECT_EQ(again.presets()[0], (EqPreset{QStringLiteral("夜のロック"), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}));
    EXPECT_EQ(again.presets()[1], (EqPreset{QStringLiteral("Quiet = soft; [x]"), {-1, 0, 0, 0, 0, 0, 0, 0, 0, -15}}));
}

TEST_F(PresetStoreTest, DeletedPresetStaysDeleted)
{
    {
        EqPresetStore store(path());
        // Bands not given are 0, so this is 1 dB on the first band and a flat rest.
        store.save(QStringLiteral("A"), {1});
        store.save(QStringLiteral("B"), {2});
        // Saved as "A" and removed as "a": names match without regard to case.
        EXPECT_TRUE(store.remove(QStringLiteral("a")));
        EXPECT_FALSE(store.remove(QStringLiteral("never")));
    }
    const EqPresetStore again(path());
    ASSERT_EQ(again.presets().size(), 1u);
    EXPECT_EQ(again.presets()[0].name, QStringLiteral("B"));
}

TEST_F(PresetStoreTest, NamesAreKeptOnOneShortLine)
{
    EqPresetStore store(path());
    // Nothing is left once the blanks are trimmed, so nothing is stored, and index 0 below belongs
    // to the next save.
    EXPECT_EQ(store.save(QStringLiteral("  \n\t "), {}), EqPresetStore::Saved::NoName);
    // The newline inside becomes a space, while the control character and the blanks at the ends
    // disappear, which gives "two lines".
    store.save(QStringLiteral(" two\nlines\x01 "), {});
    store.save(QString(500, QLatin1Char('n')), {});
    EXPECT_EQ(store.presets()[0].name, QStringLiteral("two lines"));
    EXPECT_EQ(store.presets()[1].name.size(), EqPresetStore::kMaxNameLength);
    // The store in memory must already hold the names as the file gives them back, or they would
    // change at the next start.
    EXPECT_EQ(EqPresetStore(path()).presets(), store.presets());
}

TEST_F(PresetStoreTest, GainsBeyondTheSlidersAreClamped)
{
    EqPresetStore store(path());
    // Stored as 15 and -15. The clamping has to come before the write, because a gain of 99 found
    // in the file makes the reader pass over the whole preset.
    store.save(QStringLiteral("loud"), {99, -99});
    EXPECT_EQ(EqPresetStore(path()).presets()[0].gains, (EqGainArray{15, -15}));
}

TEST_F(PresetStoreTest, FullStoreRefusesANewNameButReplacesAnOldOne)
{
    EqPresetStore store(path());
    for (int n = 0; n < EqPresetStore::kMaxPresets; ++n)
        ASSERT_EQ(store.save(QString::number(n), {}), EqPresetStore::Saved::Added);
    EXPECT_EQ(store.save(QStringLiteral("one more"), {}), EqPresetStore::Saved::Full);
    // "7" is one of the numbers saved above, so this needs no new place and works although the
    // store is full.
    EXPECT_EQ(store.save(QStringLiteral("7"), {3}), EqPresetStore::Saved::Replaced);
    EXPECT_EQ(EqPresetStore(path()).presets().size(), size_t(EqPresetStore::kMaxPresets));
}

TEST_F(PresetStoreTest, NonsenseInTheFileIsPassedOverAndOtherSectionsKept)
{
    // Five of the seven are dropped: too few gains, a gain out of range, gains that are not
    // numbers, a name that repeats "good" in another case, and an empty name. "last" stays because
    // -15 and 15 are still within the sliders.
    writeFile(FDir.file("quavix-presets.ini"), "[mine]\nkeep=this\n[presets]\n"
                                               "name1=good\ngains1=1 2 3 4 5 6 7 8 9 10\n"
                                               "name2=short\ngains2=1 2 3\n"
                                               "name3=loud\ngains3=99 0 0 0 0 0 0 0 0 0\n"
                                               "name4=words\ngains4=a b c d e f g h i j\n"
                                               "name5=GOOD\ngains5=0 0 0 0 0 0 0 0 0 0\n"
                                               "name6=\ngains6=0 0 0 0 0 0 0 0 0 0\n"
                                               "name7=last\ngains7=-15 0 0 0 0 0 0 0 0 15\n");
    EqPresetStore store(path());
    ASSERT_EQ(store.presets().size(), 2u);
    EXPECT_EQ(store.presets()[0].name, QStringLiteral("good"));
    EXPECT_EQ(store.presets()[1].name, QStringLiteral("last"));
    // Removing a preset rewrites the file, and that is when a section the store does not know
    // could get lost.
    store.remove(QStringLiteral("good"));
    EXPECT_NE(readFile(FDir.file("quavix-presets.ini")).find("[mine]\nkeep=this\n"), std::string::npos);
}

TEST_F(PresetStoreTest, ManySavedAtOnceSayEachWhatBecameOfIt)
{
    EqPresetStore store(path());
    store.save(QStringLiteral("old"), {1});
    // Gives one result per preset, in the order passed in, so a refused one does not shift the
    // others.
    const std::vector<EqPresetStore::Saved> saved =
        store.save({{QStringLiteral("new"), {2}}, {QStringLiteral("OLD"), {3}}, {QStringLiteral(" "), {4}}});
    EXPECT_EQ(saved, (std::vector<EqPresetStore::Saved>{EqPresetStore::Saved::Added, EqPresetStore::Saved::Replaced,
                                                        EqPresetStore::Saved::NoName}));
    const EqPresetStore again(path());
    ASSERT_EQ(again.presets().size(), 2u);
    // "OLD" takes over the place of "old" and brings its own spelling; the new name is appended
    // after it.
    EXPECT_EQ(again.presets()[0], (EqPreset{QStringLiteral("OLD"), {3}}));
    EXPECT_EQ(again.presets()[1], (EqPreset{QStringLiteral("new"), {2}}));
}

TEST_F(PresetStoreTest, FailedWriteChangesNothing)
{
    EqPresetStore store(QString::fromStdString(FDir.file("no/such/folder/presets.ini")));
    EXPECT_EQ(store.save(QStringLiteral("x"), {}), EqPresetStore::Saved::WriteFailed);
    // The preset must not stay in memory when it could not be written, or the store would show
    // something a restart loses.
    EXPECT_TRUE(store.presets().empty());
    // Braces, because with round brackets this line would declare a function.
    EqPresetStore nowhere{QString()};
    EXPECT_EQ(nowhere.save(QStringLiteral("x"), {}), EqPresetStore::Saved::WriteFailed);
}

TEST(EqPresetsFile, LiesBesideTheSettingsNamedAfterThem)
{
    // "-presets" goes between the base name and the extension, and the folder stays the same.
    EXPECT_EQ(EqPresetsFileFor(QStringLiteral("/home/u/.config/quavix/quavix.ini")),
              QStringLiteral("/home/u/.config/quavix/quavix-presets.ini"));
    EXPECT_EQ(EqPresetsFileFor(QStringLiteral("/opt/player/player.ini")),
              QStringLiteral("/opt/player/player-presets.ini"));
}

}  // namespace
