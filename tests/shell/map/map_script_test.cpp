// The map's scripts: texts become escaped literals, numbers locale-free texts, and the queue
// keeps the order, its bound and the clears.
#include "shell/map/map_script.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "shell/map/map_script_queue.h"

namespace {

TEST(MapScript, TextsBecomeLiteralsWithNothingOfThemLeftAsCode) {
    const struct {
        QString text;
        QString literal;
    } cases[] = {
        {QStringLiteral("BUS0815"), QStringLiteral("'BUS0815'")},
        {QStringLiteral("a'b"), QStringLiteral("'a\\'b'")},
        {QStringLiteral("back\\slash\""), QStringLiteral("'back\\\\slash\\\"'")},
        {QStringLiteral("</script>"), QStringLiteral("'\\u003c/script>'")},
        {QStringLiteral("a\nb\r\t\x01"), QStringLiteral("'a\\nb\\r\\t\\u0001'")},
        {QString::fromUtf16(u"\u2028\u2029\u7ea2"), QStringLiteral("'\\u2028\\u2029\\u7ea2'")},
        {QString::fromUtf16(u"\U0001F68C"), QStringLiteral("'\\ud83d\\ude8c'")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsStringLiteral(c.text), c.literal) << c.text.toStdString();
}

TEST(MapScript, HistoryPathCutsTheNameAtCharactersAndKeepsNumbersExact) {
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a decimal comma, where installed
    const std::optional<QString> script =
        HistoryPathScript(QStringLiteral("bus'1"), 31.974346666666666, -118.80768);
    // Reset before the assertion, which leaves the test when it fails and would pass the comma on
    // to later tests.
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_TRUE(script);
    EXPECT_EQ(*script,
              QStringLiteral("HistoryPath('bus\\'1','31.974346666666666','-118.80768','','')"));

    // 62 characters and a character outside the first plane: the pair is kept whole.
    const QString name = QString(62, u'x') + QString::fromUtf16(u"\U0001F68C") + u'y';
    // The limit counts characters, not UTF-16 units: 62 x's and the pair make 63 characters in 64
    // units, so only the y is cut.
    const std::optional<QString> cut = HistoryPathScript(name, 1, 2);
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, "HistoryPath('" + QString(62, u'x') + "\\ud83d\\ude8c','1','2','','')");

    // NaN and infinity are no coordinates: no script comes back at all.
    EXPECT_FALSE(HistoryPathScript("a", std::nan(""), 1));
    EXPECT_FALSE(HistoryPathScript("a", 1, HUGE_VAL));
}

TEST(MapScriptQueue, KeepsTheOrderTheBoundAndDropsPointsBeforeAClear) {
    MapScriptQueue queue(4);
    queue.Push("p1", MapScriptKind::kPoint);
    queue.Push("tiles", MapScriptKind::kOther);
    queue.Push("p2", MapScriptKind::kPoint);
    queue.Push("clear", MapScriptKind::kClearTrack);
    queue.Push("p3", MapScriptKind::kPoint);
    // The clear removes p1 and p2 but not the tiles script queued between them; p3 came after it
    // and stays.
    EXPECT_EQ(queue.TakeAll(), (std::vector<QString>{"tiles", "clear", "p3"}));
    EXPECT_EQ(queue.Size(), 0u);

    // Full: the oldest point goes, the other scripts stay.
    queue.Push("tiles", MapScriptKind::kOther);
    // With a bound of 4, tiles and p0 to p2 fill the queue; p3, p4 and p5 then push out p0, p1 and
    // p2 in turn.
    for (int i = 0; i < 6; ++i) queue.Push(QString("p%1").arg(i), MapScriptKind::kPoint);
    EXPECT_EQ(queue.TakeAll(), (std::vector<QString>{"tiles", "p3", "p4", "p5"}));
}

}  // namespace
