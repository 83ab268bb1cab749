/*
 * Applies the program's style sheet to real widgets and checks the colours they end up with, then
 * feeds the reader missing, malformed and randomly damaged files. ReadSkin turns a path into text
 * or refuses it; LoadSkin puts the sheet found at SkinStyleSheetPath on the application. The
 * application's sheet and the resource folder are shared by the tests, so the fixture resets both
 * after each one. The moc include at the end is needed because classes with Q_OBJECT are defined
 * in this source file.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <random>

#include "shell/assets/resource_registry.h"
#include "shell/assets/skin.h"

namespace {

// Stands for the owner-drawn controls: a subclass of a standard control that paints itself.
class OwnerDrawnButton : public QPushButton {
    Q_OBJECT
  public:
    using QPushButton::QPushButton;

  protected:
    // Fills the whole button without calling the base class, so any other colour in a grab would
    // mean that something else painted it.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(10, 200, 30)); }
};

// Stands for a page: a dialog class of the player's own.
class PageDialog : public QDialog {
    Q_OBJECT
  public:
    using QDialog::QDialog;
};

class Skin : public ::testing::Test {
  protected:
    // Runs after a failed assertion too, and before dir_ is deleted, so the resource folder never
    // stays pointed at a removed directory.
    void TearDown() override {
        qApp->setStyleSheet(QString());
        shell::SetResourceFolder(QString());
    }

    // Overwrites an existing file; any subfolder in the name must already exist. The file closes
    // on return, so the bytes are on disk before the caller reads the path. EXPECT is used because
    // ASSERT cannot leave a function that returns a value.
    QString Write(const QString& name, const QByteArray& bytes) {
        QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir dir_;
};

// The point is in image pixels, which match widget coordinates at a device pixel ratio of 1.
QRgb PixelAt(QWidget& widget, QPoint point) {
    return widget.grab().toImage().pixel(point);
}

TEST_F(Skin, LoadsFromTheProgramFolderAndGivesPagesTheDarkLook) {
    ASSERT_TRUE(shell::LoadSkin());
    QString expected;
    ASSERT_TRUE(shell::ReadSkin(shell::SkinStyleSheetPath(), &expected));
    EXPECT_EQ(qApp->styleSheet(), expected);

    PageDialog page;
    page.resize(300, 200);
    auto* label = new QLabel("Channel", &page);
    auto* edit = new QLineEdit(&page);
    auto* button = new QPushButton("Search", &page);
    // Q_OBJECT gives the subclass a class name of its own, which lets a sheet rule for exactly
    // QPushButton pass it by.
    auto* owner = new OwnerDrawnButton("Tab", &page);
    label->move(10, 10);
    edit->setGeometry(10, 40, 120, 24);
    button->setGeometry(10, 80, 80, 24);
    owner->setGeometry(10, 120, 80, 24);
    page.show();
    // Showing the page polishes its children with the sheet, so the palette and attribute checks
    // have to come after this.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    // A spot clear of the children, which end at x 130 and y 144, so it shows the page's own
    // background.
    EXPECT_EQ(PixelAt(page, QPoint(250, 180)), qRgb(68, 69, 71));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(196, 196, 196));
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(196, 196, 196));
    EXPECT_EQ(PixelAt(*button, QPoint(3, 3)), qRgb(84, 86, 90));
    for (QWidget* styled : std::initializer_list<QWidget*>{label, edit, button})
        EXPECT_TRUE(styled->testAttribute(Qt::WA_StyleSheetTarget));

    // The owner-drawn control is not a target of the sheet and keeps the palette it had.
    OwnerDrawnButton alone("alone");
    EXPECT_FALSE(owner->testAttribute(Qt::WA_StyleSheetTarget));
    EXPECT_EQ(owner->palette().color(QPalette::ButtonText),
              alone.palette().color(QPalette::ButtonText));
    EXPECT_EQ(PixelAt(*owner, QPoint(40, 12)), qRgb(10, 200, 30));
}

TEST_F(Skin, SkinThatCannotBeReadIsRefusedAndLeavesTheApplicationAsItWas) {
    QString real;
    ASSERT_TRUE(shell::ReadSkin(shell::SkinStyleSheetPath(), &real));
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The nul case puts a zero byte after the first 40 bytes of the real skin. The byte ff never
    // occurs in UTF-8, and e6 opens a sequence of three bytes of which two are given. The last
    // case is 11 bytes over the limit, one space and the 10 characters of the rule.
    const Case cases[] = {
        {"empty", ""},
        {"blank", " \n\t\n"},
        {"nul", real.toUtf8().left(40) + QByteArray(1, '\0') + "QDialog {}"},
        {"not utf-8", "QDialog { color: \xff\xfe; }"},
        {"ends inside a utf-8 sequence", "QDialog { color: red; } /* \xe6\x97"},
        {"too large", QByteArray(shell::kMaxSkinBytes + 1, ' ') + "QDialog {}"},
    };
    // One variable serves all the cases, so a refusal that wrote even part of its text would show.
    QString text = "unchanged";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(shell::ReadSkin(Write(c.name, c.bytes), &text));
        EXPECT_EQ(text, "unchanged");
    }
    EXPECT_FALSE(shell::ReadSkin(dir_.filePath("missing.dat"), &text));
    EXPECT_FALSE(shell::ReadSkin(dir_.path(), &text));  // a folder

    // A recognisable sheet is set first, to prove that the failed load below neither clears nor
    // replaces it.
    qApp->setStyleSheet("QDialog { background-color: rgb(1, 2, 3); }");
    shell::SetResourceFolder(dir_.path());  // no Styles/zune.dat there
    EXPECT_FALSE(shell::LoadSkin());
    EXPECT_EQ(qApp->styleSheet(), "QDialog { background-color: rgb(1, 2, 3); }");
    EXPECT_EQ(shell::SkinStyleSheetPath(), QDir(dir_.path()).filePath("Styles/zune.dat"));

    ASSERT_TRUE(QDir(dir_.path()).mkpath("Styles"));
    Write("Styles/zune.dat", "QDialog { background-color: rgb(9, 8, 7); }\n");
    EXPECT_TRUE(shell::LoadSkin());
    // The comparison includes the final newline: the file's text is applied unaltered.
    EXPECT_EQ(qApp->styleSheet(), "QDialog { background-color: rgb(9, 8, 7); }\n");
}

// A damaged skin file is refused or given to Qt's style sheet parser; neither may crash.
TEST_F(Skin, DamagedSkinFilesAreRefusedOrAppliedWithoutHarm) {
    QFile source(shell::SkinStyleSheetPath());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    std::mt19937 random(198);
    PageDialog page;
    auto* button = new QPushButton("x", &page);
    auto* label = new QLabel("y", &page);
    label->move(0, 30);
    page.resize(120, 80);
    page.show();
    // The length is given because the list ends in a zero byte. The punctuation upsets the sheet's
    // syntax, while the last three bytes can make ReadSkin refuse the text.
    const QByteArray kDamage("{}:;()/*\"\\ .#,@\x80\xc3\0", 18);
    int applied = 0;
    for (int round = 0; round < 120; ++round) {
        QByteArray damaged = bytes;
        // Every third round, 40 of the 120, also loses its tail.
        if (round % 3 == 0) damaged.truncate(static_cast<int>(random() % damaged.size()));
        // Changes 0 to 11 bytes. The check for empty comes first because a cut may leave nothing,
        // and the remainder by size would then divide by zero.
        for (int i = 0, n = static_cast<int>(random() % 12); i < n && !damaged.isEmpty(); ++i)
            damaged[static_cast<int>(random() % damaged.size())] =
                kDamage[static_cast<int>(random() % kDamage.size())];
        QString text;
        if (!shell::ReadSkin(Write("damaged.dat", damaged), &text)) continue;
        ++applied;
        qApp->setStyleSheet(text);
        // Grabbing makes the widgets paint with the damaged sheet now, within the same round.
        button->grab();
        label->grab();
    }
    // If every round were refused, the style sheet parser would never have been tried.
    EXPECT_GT(applied, 0);
}

}  // namespace

#include "skin_gui_test.moc"
