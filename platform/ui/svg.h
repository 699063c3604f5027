#pragma once
// SVG drawings from memory or from asset files, drawn at a size in a colour: "currentColor"
// in the markup becomes the colour. Each drawing is rendered once per markup, colour and
// pixel size and kept as an image.
//
//   ui::SvgPicture{.markup = iconSvg, .size = {24, 24}, .color = QColor(Qt::white)}
//   ui::SvgPicture{.asset = "assets/images/logo.svg", .size = {751, 212}, .fit = ui::BoxFit::contain}
#include "platform/ui/fitted_box.h"
#include "platform/ui/view.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QStringList>
#include <optional>

namespace ui {

namespace svg {
// Folders asset names are looked up in, after the Qt resources (":/name"). The default is
// $KORVANE_ASSETS_DIR when set, then the folder data/assets beside the program (found through
// /proc/self/exe) and beside the engine library; the build copies the project's assets/ there.
// A name "assets/images/x.svg" is the file images/x.svg of such a folder.
void setAssetRoots(QStringList roots);
QStringList assetRoots();
QStringList defaultAssetRoots();
// The bytes of an asset ("assets/images/logo.svg"), empty when not found. Cached.
QByteArray readAsset(const QString& name);
// The markup rendered at a pixel size (fit within it), currentColor = color. Cached; a null
// image for markup that does not parse.
QImage render(const QByteArray& markup, QSize pixels, std::optional<QColor> color, BoxFit fit = BoxFit::contain);
// The natural size of the drawing (its view box), or an empty size.
QSizeF naturalSize(const QByteArray& markup);
int cachedCount();
void clearCache();
}  // namespace svg

class RenderSvg : public RenderBox {
public:
    void setMarkup(const QByteArray& v);
    void setColor(std::optional<QColor> v) { setPaintValue(_color, v); }
    void setPreferredSize(QSizeF v) { setLayoutValue(_preferred, v); }
    void setFit(BoxFit v) { setPaintValue(_fit, v); }
    void paint(PaintContext& context, QPointF offset) override;

protected:
    void performLayout() override;

private:
    QByteArray _markup;
    std::optional<QColor> _color;
    QSizeF _preferred;
    BoxFit _fit = BoxFit::contain;
};

struct SvgPicture {
    Key key;
    QByteArray markup;   // the drawing, or
    QString asset;       // an asset file holding it
    QSizeF size;         // the box (within the constraints); empty = the drawing's own size
    std::optional<QColor> color;
    BoxFit fit = BoxFit::contain;
    using Box = RenderSvg;
    void update(RenderSvg& b) const;
};

}  // namespace ui
