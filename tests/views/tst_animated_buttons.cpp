// The animated toolbar buttons: pixel geometry as pure functions, icon
// rendering and caching, hover animations and painting.
#include "AnimatedToolBarButton.h"
#include "AnimatedToolButton.h"
#include "ButtonGeometry.h"
#include "SVGIcons.h"

#include <QEnterEvent>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

namespace {

// The path covers the complete viewBox, so the pixel at the centre of a render is filled, and its
// colour and alpha come only from what the renderer puts in for currentColor.
const QString kCurrentColorSvg = QStringLiteral(
    "<svg xmlns=\"http://www.w3.org/2000/svg\" height=\"40px\" viewBox=\"0 -960 960 960\" width=\"40px\" "
    "fill=\"currentColor\"><path d=\"M0 -960L960 -960L960 0L0 0Z\"/></svg>");

// Near-black, opaque pixels inside `logical` (in logical pixels of the image).
int dark_pixels(const QImage& image, const QRect& logical)
{
    // Widget grabs and rendered icons carry a device pixel ratio, so the logical rectangle is
    // scaled to image pixels: at ratio 2, (24, 11, 32, 32) becomes (48, 22, 64, 64). Clipping to
    // the image keeps pixelColor() inside its valid range.
    const qreal r = image.devicePixelRatio();
    const QRect area = QRect(QPoint(int(logical.left() * r), int(logical.top() * r)),
                             QSize(int(logical.width() * r), int(logical.height() * r)))
                           .intersected(image.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            // Alpha is tested apart from lightness because a see-through pixel can have lightness
            // 0 too: black at alpha 128 is not counted.
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && c.lightness() < 60)
                ++count;
        }
    return count;
}

} // namespace

// No button outlives its slot, so no button state passes from one test to the next. The geometry
// slots check pure functions against fixed numbers; later slots use some of those functions to
// work out what a real button must show.
class TestAnimatedButtons : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs the two slots by name: floor_div() runs once for every row that
    // floor_div_data() adds, so they have to be renamed together. The other _data slots work the
    // same way.
    void floor_div_data();
    void floor_div();
    void button_sizes_data();
    void button_sizes();
    void toolbar_rects_with_default_sizes();
    void pulse_rect_data();
    void pulse_rect();
    void pixmap_edge_data();
    void pixmap_edge();

    void toolbar_button_construction();
    void tool_button_construction();
    void render_icon_is_cached_per_edge_and_state();
    void render_icon_is_sharp_at_the_screen_density();
    void invalid_svg_leaves_no_icon_and_caches_nothing();
    void disabled_render_greys_current_color();
    void pulse_runs_on_enter_and_back_on_leave();
    void scale_animation_renders_each_edge();
    void disabled_or_none_start_nothing();
    void paint_draws_icon_and_caption();
};

void TestAnimatedButtons::floor_div_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("exact") << 48 << 2 << 24;
    QTest::newRow("positive rounds down") << 47 << 2 << 23;
    // C++ int division would give -1 / 2 = 0; only rounding down gives -1.
    QTest::newRow("negative rounds toward minus infinity") << -1 << 2 << -1;
    QTest::newRow("negative exact") << -4 << 2 << -2;
}

void TestAnimatedButtons::floor_div()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QTEST(ButtonGeometry::floor_div(a, b), "expected");
}

// The rows agree with a toolbar button hover + 24 wide but at least 80, and hover + 16 + text
// height high, and with a square tool button of hover + 16.
void TestAnimatedButtons::button_sizes_data()
{
    QTest::addColumn<int>("hover");
    QTest::addColumn<int>("text_height");
    QTest::addColumn<QSize>("toolbar");
    QTest::addColumn<QSize>("tool");
    QTest::newRow("defaults keep the minimum width") << 38 << 17 << QSize(80, 71) << QSize(54, 54);
    QTest::newRow("wide hover") << 60 << 10 << QSize(84, 86) << QSize(76, 76);
    QTest::newRow("tool default") << 48 << 0 << QSize(80, 64) << QSize(64, 64);
}

void TestAnimatedButtons::button_sizes()
{
    QFETCH(int, hover);
    QFETCH(int, text_height);
    QTEST(ButtonGeometry::toolbar_button_size(hover, text_height), "toolbar");
    QTEST(ButtonGeometry::tool_button_size(hover), "tool");
}

void TestAnimatedButtons::toolbar_rects_with_default_sizes()
{
    // The text height changes only the heights of the button and the caption. The icon keeps its
    // place because the space above the caption stays 54 high, giving (80 - 32) / 2 = 24 and (54 -
    // 32) / 2 = 11.
    for (int text_height : {13, 16, 17, 20}) {
        const QSize button = ButtonGeometry::toolbar_button_size(38, text_height);
        QCOMPARE(button, QSize(80, 54 + text_height));
        const QRect icon = ButtonGeometry::icon_rect_above_text(button, text_height, 32);
        QCOMPARE(icon, QRect(24, 11, 32, 32));
        QCOMPARE(icon.center(), QPoint(39, 26));
        // The caption starts at 46, 3 pixels below the icon's end at 43, and leaves 8 pixels under
        // it.
        QCOMPARE(ButtonGeometry::text_rect(QRect(QPoint(0, 0), button), text_height), QRect(0, 46, 80, text_height));
    }
    QCOMPARE(ButtonGeometry::centred_icon_rect(QSize(64, 64), 32), QRect(16, 16, 32, 32));
    // Odd leftovers floor: 81 - 32 = 49 -> 24.
    QCOMPARE(ButtonGeometry::centred_icon_rect(QSize(81, 81), 32), QRect(24, 24, 32, 32));
}

// The side is 32 * scale with the fraction cut, and the corner moves back by half the growth,
// rounded down. Scale 1.1 gives 35.2, so 35: the growth is 3, the shift 3 / 2 = 1, and (24, 11)
// becomes (23, 10).
void TestAnimatedButtons::pulse_rect_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("1.0") << 1.0 << QRect(24, 11, 32, 32);
    QTest::newRow("1.03 drops the fraction") << 1.03 << QRect(24, 11, 32, 32);
    QTest::newRow("1.05") << 1.05 << QRect(24, 11, 33, 33);
    QTest::newRow("1.0625") << 1.0625 << QRect(23, 10, 34, 34);
    QTest::newRow("1.1") << 1.1 << QRect(23, 10, 35, 35);
}

void TestAnimatedButtons::pulse_rect()
{
    QFETCH(double, scale);
    QTEST(ButtonGeometry::pulse_rect(QRect(24, 11, 32, 32), scale), "expected");
}

// The edge is counted in pixels at twice the screen's density: 32 * 1.25 * 2 = 80, and 33 * 1.25 *
// 2 = 82.5, which is cut to 82.
void TestAnimatedButtons::pixmap_edge_data()
{
    QTest::addColumn<int>("edge");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("expected");
    QTest::newRow("plain screen") << 32 << 1.0 << 64;
    QTest::newRow("double density") << 32 << 2.0 << 128;
    QTest::newRow("fractional") << 32 << 1.25 << 80;
    QTest::newRow("fraction dropped") << 33 << 1.25 << 82;
}

void TestAnimatedButtons::pixmap_edge()
{
    QFETCH(int, edge);
    QFETCH(double, ratio);
    QTEST(ButtonGeometry::pixmap_edge(edge, ratio), "expected");
}

// QPropertyAnimation warns when its target lacks the named property, so the warning check has to
// be in place before the button is constructed.
void TestAnimatedButtons::toolbar_button_construction()
{
    // The animations bind to properties of the finished button, never of a half-made one.
    QTest::failOnWarning(QRegularExpression("non-existing property"));
    AnimatedToolBarButton button(ICONS.value("new_iso"), QStringLiteral("Create"));
    QCOMPARE(button.normal_size, 32);
    QCOMPARE(button.hover_size, 38);
    QCOMPARE(button.current_size, 32);
    QCOMPARE(button._pulse_scale, 1.0);
    QCOMPARE(button.current_animation_type, AnimationState::PULSE);
    QCOMPARE(button.text(), QStringLiteral("Create"));
    QCOMPARE(button.toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QCOMPARE(button.iconSize(), QSize(32, 32));
    QCOMPARE(button.size(), ButtonGeometry::toolbar_button_size(38, button.fontMetrics().height()));
    QCOMPARE(button.minimumSize(), button.maximumSize());
    QVERIFY(!button.icon().isNull());
    QCOMPARE(button.pixmap_cache.size(), size_t(1));
    // The key is the icon's edge and the disabled flag; the constructor has rendered the normal
    // edge in the enabled state.
    QVERIFY(button.pixmap_cache.count({32, false}));
    QVERIFY(button.hasMouseTracking());
    QCOMPARE(button.scale_animation->duration(), 150);
    QCOMPARE(button.scale_animation->easingCurve().type(), QEasingCurve::InOutQuad);
    QCOMPARE(button.pulse_animation->duration(), 100);
    QCOMPARE(button.pulse_animation->easingCurve().type(), QEasingCurve::InOutSine);
    // Bound from construction on, before the first hover.
    QCOMPARE(button.scale_animation->targetObject(), &button);
    QCOMPARE(button.scale_animation->propertyName(), QByteArray("icon_size"));
    QCOMPARE(button.pulse_animation->targetObject(), &button);
    QCOMPARE(button.pulse_animation->propertyName(), QByteArray("pulse_scale"));
    QCOMPARE(button.property("icon_size").toInt(), 32);
    QCOMPARE(button.property("pulse_scale").toDouble(), 1.0);
    QCOMPARE(animation_state_text(AnimationState::PULSE), QStringLiteral("Pulse"));
}

void TestAnimatedButtons::tool_button_construction()
{
    QTest::failOnWarning(QRegularExpression("non-existing property"));
    AnimatedToolButton button(ICONS.value("add"));
    QCOMPARE(button.size(), QSize(64, 64));
    QCOMPARE(button.pulse_animation->targetObject(), &button);
    QCOMPARE(button.scale_animation->propertyName(), QByteArray("icon_size"));
    QCOMPARE(button.hover_size, 48);
    QVERIFY(!button.icon().isNull());
    QCOMPARE(button.iconSize(), QSize(32, 32));
    QVERIFY(button.text().isEmpty());
}

void TestAnimatedButtons::render_icon_is_cached_per_edge_and_state()
{
    AnimatedToolBarButton button(ICONS.value("open_iso"), QStringLiteral("Open"));
    const QPixmap first = button.render_icon(32);
    const QPixmap again = button.render_icon(32);
    // Equal cache keys mean that both pixmaps share the same data, so the second call rendered
    // nothing new.
    QCOMPARE(first.cacheKey(), again.cacheKey());
    const QPixmap disabled = button.render_icon(32, true);
    QVERIFY(disabled.cacheKey() != first.cacheKey());
    button.render_icon(40);
    // The three entries are 32 enabled, 32 disabled and 40 enabled; the constructor's render of 32
    // is the same entry as the first call's.
    QCOMPARE(button.pixmap_cache.size(), size_t(3));
}

void TestAnimatedButtons::render_icon_is_sharp_at_the_screen_density()
{
    AnimatedToolBarButton button(ICONS.value("save_iso"), QStringLiteral("Save"));
    const double ratio = button.devicePixelRatioF();
    const QPixmap pixmap = button.render_icon(32);
    // The pixmap is rendered at twice the screen's density and reports that ratio, so it still
    // measures 32 logical pixels. At screen ratio 1 it has 64 real pixels, and 64 / 2 = 32.
    QCOMPARE(pixmap.devicePixelRatio(), ratio * 2);
    QCOMPARE(pixmap.width(), ButtonGeometry::pixmap_edge(32, ratio));
    QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(32, 32));
    const QImage image = pixmap.toImage();
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0); // transparent background
    QVERIFY(dark_pixels(image, QRect(0, 0, 32, 32)) > image.width());
}

// The cut-off tag cannot be parsed. The empty cache shows that a failed render is not kept as a
// null pixmap, and the button still has its caption.
void TestAnimatedButtons::invalid_svg_leaves_no_icon_and_caches_nothing()
{
    AnimatedToolBarButton button(QStringLiteral("<svg"), QStringLiteral("Broken"));
    QVERIFY(button.icon().isNull());
    QVERIFY(button.render_icon(32).isNull());
    QVERIFY(button.pixmap_cache.empty());
    QCOMPARE(button.text(), QStringLiteral("Broken"));
}

void TestAnimatedButtons::disabled_render_greys_current_color()
{
    AnimatedToolBarButton button(kCurrentColorSvg, QStringLiteral("X"));
    const QImage image = button.render_icon(32, true).toImage();
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    // 77 is 30 percent of 255, rounded. Where colour is stored premultiplied, one stored step at
    // this alpha is worth 255 / 77, about 3.3 levels, so the grey below needs a tolerance as well.
    QVERIFY2(qAbs(c.alpha() - 77) <= 2, qPrintable(QString::number(c.alpha())));
    QVERIFY2(qAbs(c.red() - 128) <= 3 && c.red() == c.green() && c.green() == c.blue(), qPrintable(c.name()));
}

void TestAnimatedButtons::pulse_runs_on_enter_and_back_on_leave()
{
    AnimatedToolBarButton button(ICONS.value("extract"), QStringLiteral("Extract..."));
    button.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    // Checked straight after sendEvent(), before the event loop runs again, so the 100 ms
    // animation cannot have finished.
    QCOMPARE(button.pulse_animation->state(), QAbstractAnimation::Running);
    QCOMPARE(button.pulse_animation->endValue().toDouble(), 1.1);
    QTRY_COMPARE(button.pulse_scale(), 1.1);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    // The way back starts at 1.1, the scale just reached, so the icon does not jump.
    QCOMPARE(button.pulse_animation->startValue().toDouble(), 1.1);
    QCOMPARE(button.pulse_animation->endValue().toDouble(), 1.0);
    QTRY_COMPARE(button.pulse_scale(), 1.0);
    // The pulse never renders: only the constructor's pixmap is cached.
    QCOMPARE(button.pixmap_cache.size(), size_t(1));
    QCOMPARE(button.current_size, 32);
}

void TestAnimatedButtons::scale_animation_renders_each_edge()
{
    AnimatedToolBarButton button(ICONS.value("delete"), QStringLiteral("Delete"));
    button.current_animation_type = AnimationState::SCALE;
    button.start_animation(true);
    QCOMPARE(button.scale_animation->endValue().toInt(), 38);
    QTRY_COMPARE(button.icon_size(), 38);
    QCOMPARE(button.iconSize(), QSize(38, 38));
    QVERIFY(button.pixmap_cache.count({38, false}));
    // Whole edges from 32 to 38 make at most 7 entries. Frames may skip an edge, so a smaller
    // count is fine too.
    QVERIFY(button.pixmap_cache.size() <= size_t(7));
    button.start_animation(false);
    QTRY_COMPARE(button.icon_size(), 32);
}

void TestAnimatedButtons::disabled_or_none_start_nothing()
{
    AnimatedToolBarButton button(ICONS.value("properties"), QStringLiteral("Properties"));
    button.setEnabled(false);
    button.start_animation(true);
    QCOMPARE(button.pulse_animation->state(), QAbstractAnimation::Stopped);
    // Enabled again, so that the NONE check below does not pass merely because the button is
    // disabled.
    button.setEnabled(true);
    button.current_animation_type = AnimationState::NONE;
    button.start_animation(true);
    QCOMPARE(button.pulse_animation->state(), QAbstractAnimation::Stopped);
    QCOMPARE(button.scale_animation->state(), QAbstractAnimation::Stopped);
    // Writing the property while disabled renders the disabled pixmap.
    button.setEnabled(false);
    button.setProperty("icon_size", 34);
    QVERIFY(button.pixmap_cache.count({34, true}));
}

void TestAnimatedButtons::paint_draws_icon_and_caption()
{
    AnimatedToolBarButton button(ICONS.value("add_file"), QStringLiteral("Add Files"));
    button.show();
    const int text_height = button.fontMetrics().height();
    const QRect icon = ButtonGeometry::icon_rect_above_text(button.size(), text_height, 32);
    const QRect caption = ButtonGeometry::text_rect(button.rect(), text_height);

    const QImage enabled = button.grab().toImage();
    const int enabled_dark = dark_pixels(enabled, icon);
    QVERIFY(enabled_dark > 50);
    QVERIFY(dark_pixels(enabled, caption) > 5);

    button.setEnabled(false);
    const QImage disabled = button.grab().toImage();
    // Half opacity and a grey caption: nothing stays near black.
    QCOMPARE(dark_pixels(disabled, icon), 0);
    QCOMPARE(dark_pixels(disabled, caption), 0);

    // Enlarged by the pulse, the icon reaches beyond its resting square.
    button.setEnabled(true);
    // Set directly, without an animation, so the grab sees a fixed size: a square of 35 at (23,
    // 10).
    button.set_pulse_scale(1.1);
    const QImage pulsed = button.grab().toImage();
    // The search area, 38 wide from (21, 8), holds the enlarged square and ends at row 45, just
    // above the caption at 46, so caption pixels are not counted.
    QVERIFY(dark_pixels(pulsed, icon.adjusted(-3, -3, 3, 3)) > enabled_dark);
}

// The macro supplies main() with an application object. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestAnimatedButtons)
#include "tst_animated_buttons.moc"
