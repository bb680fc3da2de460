/*
 * Turns interface symbol names into images by drawing single characters of an icon font. The table
 * maps a name to a code point, find searches it, and fontFamily registers the font on first use.
 * pixmap needs both and gives a null image when either is lacking; icon builds on pixmap for two
 * pixel densities. The font is loaded from a fixed system path, so the images depend on that file
 * being installed.
 */
#include "Platform/Symbols.h"

#include "Platform/Logging.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <string_view>

namespace pelmot::platform::Symbols {

namespace {
// The names view string literals, which live as long as the process, so a row owns nothing.
struct SymbolGlyph {
    std::string_view name;
    // One UTF-16 unit, so a single QChar can hold it. A code point above 0xffff would not compile
    // in the table.
    char16_t codepoint;
};

// Interface symbol name → Material Icons code point. Later components add their rows here.
constexpr SymbolGlyph glyphs[] = {
    {"1.circle", 0xe400},                // looks_one
    {"rectangle.dashed", 0xe3c2},        // crop_free
    {"minus.circle.fill", 0xe15c},       // remove_circle
    {"doc.on.clipboard", 0xe14f},        // content_paste
    {"square.and.arrow.down", 0xe171},   // save_alt
    {"pencil", 0xe3c9},                  // edit
    {"scissors", 0xe14e},                // content_cut
    {"pin", 0xf10d},                     // push_pin
    {"pin.fill", 0xf10d},                // push_pin
    {"icloud.and.arrow.up", 0xe2c3},     // cloud_upload
    {"icloud.and.arrow.up.fill", 0xe2c3},  // cloud_upload
    {"checkmark.icloud.fill", 0xe2bf},   // cloud_done
    {"checkmark.icloud", 0xe2bf},        // cloud_done
    {"arrow.clockwise", 0xe5d5},         // refresh
    {"display", 0xe30c},                 // desktop_windows
    {"macwindow", 0xe069},               // web_asset
    {"timer", 0xe425},                   // timer
    {"arrow.down", 0xe5db},              // arrow_downward
    {"text.viewfinder", 0xe5fa},         // document_scanner
    {"text.alignleft", 0xe236},          // format_align_left
    {"text.justify", 0xe235},            // format_align_justify
    {"video", 0xe04b},                   // videocam
    {"photo.stack", 0xe43c},             // burst_mode
    {"eye.slash", 0xe8f5},               // visibility_off
    {"clock.arrow.circlepath", 0xe889},  // history
    {"arrow.counterclockwise", 0xe166},  // undo
    {"gearshape", 0xe8b8},               // settings
    {"camera", 0xe412},                  // photo_camera
    {"xmark", 0xe5cd},                   // close
    {"xmark.circle.fill", 0xe5c9},       // cancel
    {"checkmark", 0xe5ca},               // check
    {"checkmark.circle.fill", 0xe86c},   // check_circle
    {"photo", 0xe410},                   // photo
    {"arrow.down.circle.fill", 0xf000},  // download_for_offline
    {"arrow.right.circle.fill", 0xeaaa}, // arrow_circle_right
    {"cursorarrow.motionlines", 0xe762}, // ads_click
    {"questionmark", 0xeb8b},            // question_mark
    {"link", 0xe157},                    // link
    {"stop.circle.fill", 0xef71},        // stop_circle
    {"pause.circle.fill", 0xe1a2},       // pause_circle
    {"pause.fill", 0xe034},              // pause
    {"play.fill", 0xe037},               // play_arrow
    {"stop.fill", 0xe047},               // stop
    {"trash", 0xe872},                   // delete
    {"cursorarrow", 0xe569},             // near_me
    {"rectangle", 0xe3c1},               // crop_din
    {"rectangle.fill", 0xeb36},          // square
    {"circle", 0xe836},                  // radio_button_unchecked
    {"line.diagonal", 0xe15b},           // remove
    {"arrow.down.left", 0xe0b5},         // call_received
    {"arrow.up.right", 0xe0b2},          // call_made
    {"chevron.right", 0xe5cc},           // chevron_right
    {"arrow.left.and.right", 0xe8d4},    // swap_horiz
    {"textformat", 0xe264},              // title
    {"textformat.abc", 0xeb94},          // abc
    {"checkerboard.rectangle", 0xe3ec},  // grid_on
    {"rectangle.inset.filled", 0xe435},  // vignette
    {"highlighter", 0xe25f},             // highlight
    {"crop", 0xe3be},                    // crop
    {"photo.badge.plus", 0xe43e},        // add_photo_alternate
    {"photo.on.rectangle", 0xe1bc},      // wallpaper
    {"wand.and.stars", 0xe663},          // auto_fix_high
    {"face.dashed", 0xe87c},             // face
    {"drop", 0xe91c},                    // opacity
    {"circle.dashed", 0xe40c},           // panorama_fish_eye
    {"arrow.triangle.2.circlepath", 0xe627}, // sync
    {"exclamationmark.triangle.fill", 0xe002}, // warning
    {"exclamationmark.triangle", 0xe002},      // warning
    {"lineweight", 0xe91a},              // line_weight
    {"gearshape.fill", 0xe8b8},          // settings
    {"square.on.square.fill", 0xe1bc},   // wallpaper
    {"command.square.fill", 0xe312},     // keyboard
    {"keyboard.badge.ellipsis", 0xe312}, // keyboard
    {"rectangle.on.rectangle.angled.fill", 0xe53b}, // layers
    {"video.fill", 0xe04b},              // videocam
    {"video.slash", 0xe04c},             // videocam_off
    {"camera.fill", 0xe412},             // photo_camera
    {"cloud.fill", 0xe2bd},              // cloud
    {"wrench.and.screwdriver.fill", 0xe869}, // build
    {"info.circle.fill", 0xe88e},        // info
    {"camera.viewfinder", 0xe3af},       // camera
    {"viewfinder", 0xe3dc},              // filter_center_focus
    {"arrow.down.to.line", 0xe258},      // vertical_align_bottom
    {"aspectratio", 0xe85b},             // aspect_ratio
    {"chevron.down", 0xe5cf},            // expand_more
    {"arrow.uturn.backward", 0xe166},    // undo
    {"magnifyingglass", 0xe8b6},         // search
    {"ellipsis", 0xe5d3},                // more_horiz
    {"photo.on.rectangle.angled", 0xe3b6}, // collections
    {"slider.vertical.3", 0xe429},        // tune
    {"arrow.up.left.and.arrow.down.right", 0xf1ce}, // open_in_full
    {"speaker.wave.2.fill", 0xe050},     // volume_up
    {"speaker.slash", 0xe04f},           // volume_off
    {"cursorarrow.click.2", 0xe762},     // ads_click
    {"command.square", 0xf028},          // keyboard_alt
    {"mic.fill", 0xe029},                // mic
    {"mic.slash", 0xe02b},               // mic_off
    {"mic", 0xe029},                     // mic
    {"record.circle", 0xe837},           // radio_button_checked
    {"accessibility", 0xe84e},           // accessibility
    {"arrow.up.forward.app", 0xe89e},    // open_in_new
    {"exclamationmark.circle", 0xe001},  // error_outline
    {"waveform", 0xe1b8},                // graphic_eq
    {"waveform.slash", 0xe94a},          // voice_over_off
    {"text.quote", 0xe244},              // format_quote
    {"square.and.arrow.up", 0xe6b8},     // ios_share
    {"doc.on.doc", 0xe14d},              // content_copy
};

// Compares whole names, case included, from the top; if a name stood in two rows, the first would
// win. The pointer leads into the constant table and stays valid.
const SymbolGlyph* find(const QString& name)
{
    // The bytes must outlive the view made from them on the next line, hence the named variable.
    const QByteArray key = name.toUtf8();
    const std::string_view wanted(key.constData(), size_t(key.size()));
    for (const SymbolGlyph& glyph : glyphs)
        if (glyph.name == wanted)
            return &glyph;
    return nullptr;
}

// Registers the font once and remembers the outcome, a failure too: the warning appears a single
// time, and a font installed later is found only after a restart. Qt's font database needs the
// QGuiApplication to exist before the first call.
QString fontFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));
        // When the file cannot be loaded the id is -1, which has no families, so this one check
        // covers a missing and an unreadable font.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            qCWarning(lcPlatform) << "the Material Icons font is not installed";
            return QString();
        }
        return families.first();
    }();
    return family;
}
} // namespace

// Asks the table only. A known name still gives a null pixmap when the font is missing.
bool isKnown(const QString& name) { return find(name) != nullptr; }

// Draws the symbol as text, centred in a transparent square. The size is worked out in device
// pixels first, and the ratio is attached at the end so that the image is laid out at pointSize
// again.
QPixmap pixmap(const QString& name, int pointSize, const QColor& color, qreal devicePixelRatio)
{
    const SymbolGlyph* glyph = find(name);
    const QString family = fontFamily();
    if (!glyph || family.isEmpty())
        return {};
    // 16 points at a ratio of 2.0 make 32 pixels, at 1.5 they make 24.
    const int side = qRound(pointSize * devicePixelRatio);
    QPixmap image(side, side);
    // A new pixmap's content is undefined; without this the glyph would stand on leftover pixels.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QFont font(family);
    // Pixels rather than points, so that the screen's DPI does not scale the glyph a second time
    // and its em square matches the image.
    font.setPixelSize(side);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, QString(QChar(glyph->codepoint)));
    // The painter must let go of the image before the image is changed and returned.
    painter.end();
    // Set only after drawing: a painter on an image with ratio 2.0 scales its coordinates, and the
    // 32-pixel square would reach over 64 pixels.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QIcon icon(const QString& name, int pointSize)
{
    // The colour is read now and drawn into the pixels, so a change of palette shows in icons made
    // afterwards.
    const QColor color = QGuiApplication::palette().color(QPalette::WindowText);
    QIcon result;
    // At 16 points the icon holds images of 16 and 32 pixels, and QIcon picks the one that suits
    // the screen it is painted on.
    for (qreal ratio : {1.0, 2.0}) {
        const QPixmap image = pixmap(name, pointSize, color, ratio);
        // When no image could be drawn nothing is added, and the icon stays null, which callers
        // can test.
        if (!image.isNull())
            result.addPixmap(image);
    }
    return result;
}

} // namespace pelmot::platform::Symbols
