// What the fixed-layout windows share: the font size their designed positions
// assume and the helper that names a control and puts it at its designed place.
// Window thread only, as every widget call.
#pragma once

#include <QString>

namespace shelfwatch::gui {

// The designed positions assume the classic 12-pixel system font.
inline constexpr int kDesignFontPixels = 12;

// Names `widget` (tests find controls by these names) and sets its geometry.
template <typename W>
W* place(W* widget, const char* objectName, int x, int y, int w, int h) {
    widget->setObjectName(QString::fromLatin1(objectName));
    widget->setGeometry(x, y, w, h);
    return widget;
}

}  // namespace shelfwatch::gui
