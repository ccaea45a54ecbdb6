#include "view/OverlayLayout.h"

#include <QRandomGenerator>
#include <QTest>

using namespace OverlayLayout;

Q_DECLARE_METATYPE(OverlayLayout::Rect)

namespace {

// The boxes the viewer has, at about their real sizes: the silent-port notice, the Ctrl+S note,
// the movie's line and the help card (full size, narrower, then smaller type).
std::vector<Box> viewerBoxes()
{
    return {
        {Anchor::Top, {{460, 50}, {300, 78}}, 0},
        {Anchor::BottomRight, {{182, 36}, {120, 54}}, 0},
        {Anchor::BottomLeft, {{160, 36}, {110, 54}}, 0},
        {Anchor::TopRight,
         {{351, 230}, {300, 262}, {316, 207}, {281, 184}, {246, 161}, {209, 180}},
         40},
    };
}

// What every placement must be: inside the view, apart from the others and from the centre.
QString broken(int width, int height, const std::vector<Placement> &placed)
{
    const Rect area {kMargin, kMargin, width - 2 * kMargin, height - 2 * kMargin};
    const Rect centre = clearCentre(width, height).grown(kGap);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (!placed[i].shown)
            continue;
        const Rect &r = placed[i].rect;
        if (!area.contains(r))
            return QStringLiteral("box %1 leaves the view").arg(i);
        if (r.intersects(centre))
            return QStringLiteral("box %1 covers the centre").arg(i);
        for (std::size_t j = 0; j < i; ++j)
            if (placed[j].shown && placed[j].rect.grown(kGap).intersects(r))
                return QStringLiteral("boxes %1 and %2 overlap").arg(j).arg(i);
    }
    return {};
}

} // namespace

// The rule that places the text boxes over the view.
class TestOverlayLayout : public QObject
{
    Q_OBJECT

private slots:
    void centreIsAFifthOfTheShorterSide()
    {
        QCOMPARE(clearCentre(577, 577), (Rect {231, 231, 115, 115}));
        QCOMPARE(clearCentre(577, 279), (Rect {261, 112, 55, 55}));
        QCOMPARE(clearCentre(1900, 880), (Rect {862, 352, 176, 176}));
    }

    void aBoxAloneKeepsToItsAnchor_data()
    {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<Rect>("rect");
        QTest::newRow("top") << int(Anchor::Top) << Rect {188, 12, 200, 40};
        QTest::newRow("top left") << int(Anchor::TopLeft) << Rect {12, 12, 200, 40};
        QTest::newRow("top right") << int(Anchor::TopRight) << Rect {365, 12, 200, 40};
        QTest::newRow("bottom left") << int(Anchor::BottomLeft) << Rect {12, 525, 200, 40};
        QTest::newRow("bottom right") << int(Anchor::BottomRight) << Rect {365, 525, 200, 40};
    }
    void aBoxAloneKeepsToItsAnchor()
    {
        QFETCH(int, anchor);
        QFETCH(Rect, rect);
        const std::vector<Placement> placed = place(577, 577, {{Anchor(anchor), {{200, 40}}, 0}});
        QCOMPARE(placed.size(), std::size_t(1));
        QVERIFY(placed[0].shown);
        QCOMPARE(placed[0].rect, rect);
    }

    // Boxes that want the same corner: the later one moves along, no further than it must.
    void aLaterBoxMovesAround()
    {
        const std::vector<Placement> placed = place(
            577, 577, {{Anchor::TopRight, {{200, 40}}, 0}, {Anchor::TopRight, {{200, 40}}, 0}});
        QCOMPARE(placed[0].rect, (Rect {365, 12, 200, 40}));
        QCOMPARE(placed[1].rect, (Rect {365, 58, 200, 40})); // below it, kGap apart
        const std::vector<Placement> wide
            = place(577, 577,
                    {{Anchor::BottomLeft, {{400, 40}}, 0}, {Anchor::BottomRight, {{200, 40}}, 0}});
        QCOMPARE(wide[1].rect, (Rect {365, 479, 200, 40})); // above it
    }

    // A form that would cover the centre gives way to the next one that does not.
    void aFormThatCoversTheCentreGivesWay()
    {
        const std::vector<Placement> placed
            = place(577, 279, {{Anchor::TopRight, {{351, 230}, {209, 180}}, 0}});
        QVERIFY(placed[0].shown);
        QCOMPARE(placed[0].form, std::size_t(1));
        QCOMPARE(placed[0].rect, (Rect {356, 12, 209, 180}));
    }

    // Without room a box waits, or is cut when it may be.
    void noRoomHidesOrCuts()
    {
        const std::vector<Placement> hidden
            = place(577, 198, {{Anchor::TopRight, {{351, 300}}, 0}});
        QVERIFY(!hidden[0].shown);
        const std::vector<Placement> cut = place(577, 198, {{Anchor::TopRight, {{240, 300}}, 40}});
        QVERIFY(cut[0].shown);
        QCOMPARE(cut[0].rect, (Rect {325, 12, 240, 174}));
        QCOMPARE(broken(577, 198, cut), QString());
    }

    // The viewer's boxes on every view the window can have, from the shortest (577 x 198) to a
    // maximised one on a large screen: apart, inside and clear of the centre; on the view of a
    // 1366 x 768 screen at 150 % (577 x 279) all of them shown.
    void viewerBoxesOnEveryView()
    {
        for (int width = 577; width <= 2000; width += 71) {
            for (int height = 198; height <= 1400; height += 13) {
                const std::vector<Placement> placed = place(width, height, viewerBoxes());
                const QString fault = broken(width, height, placed);
                QVERIFY2(
                    fault.isEmpty(),
                    qPrintable(QStringLiteral("%1 x %2: %3").arg(width).arg(height).arg(fault)));
                if (height >= 279)
                    for (const Placement &p : placed)
                        QVERIFY2(p.shown,
                                 qPrintable(QStringLiteral("%1 x %2").arg(width).arg(height)));
            }
        }
    }

    // Any boxes at all, on any view: the rule holds whatever they ask for.
    void anyBoxesKeepTheRule()
    {
        QRandomGenerator random(29);
        for (int round = 0; round < 1000; ++round) {
            const int width = random.bounded(100, 2000);
            const int height = random.bounded(60, 1500);
            std::vector<Box> boxes(std::size_t(random.bounded(1, 6)));
            for (Box &box : boxes) {
                box.anchor = Anchor(random.bounded(5));
                for (int n = random.bounded(1, 4); n > 0; --n)
                    box.forms.push_back({random.bounded(1, 700), random.bounded(1, 500)});
                box.minCutHeight = random.bounded(2) ? random.bounded(1, 60) : 0;
                box.priority = random.bounded(3);
            }
            const std::vector<Placement> placed = place(width, height, boxes);
            const QString fault = broken(width, height, placed);
            QVERIFY2(fault.isEmpty(),
                     qPrintable(QStringLiteral("%1 x %2: %3").arg(width).arg(height).arg(fault)));
            for (std::size_t i = 0; i < placed.size(); ++i)
                if (placed[i].shown
                    && placed[i].rect.height < boxes[i].forms[placed[i].form].height)
                    QVERIFY(placed[i].rect.height >= boxes[i].minCutHeight);
        }
    }
};

QTEST_APPLESS_MAIN(TestOverlayLayout)
#include "tst_overlaylayout.moc"
