/*
 * Ties a widget's registration to its lifetime and turns anchors and margins into a position.
 */
#include "gui/widget.h"

#include "gui/player_gui.h"

Widget::Widget(PlayerGUI& root) : gui(&root) {
    // Checked before registering: if this throws, the destructor never runs, and the root would
    // keep a dangling pointer.
    root.checkConstructionThread();
    root.addWidget(this);
}

Widget::~Widget() {
    gui->removeWidget(this);
}

bool Widget::hitTest(std::int32_t px, std::int32_t py) {
    return x <= px && px < x + w && y <= py && py < y + h;
}

bool Widget::layout(AbstractGraphicsContext& context, std::int32_t width, std::int32_t height) {
    // Runs first because it may change w and h, which the right, bottom and centre anchors use.
    const bool settled = beginLayout(context);
    // Integer division truncates toward zero, as the centring needs.
    switch (hAnchor) {
        case kAnchorLeft:
            x = marginLeft;
            break;
        case kAnchorRight:
            x = width - w - marginRight;
            break;
        case kAnchorHCenter:
            x = (width - marginRight - marginLeft) / 2 + marginLeft - w / 2;
            break;
        default:
            break;
    }
    switch (vAnchor) {
        case kAnchorTop:
            y = marginTop;
            break;
        case kAnchorBottom:
            y = height - h - marginBottom;
            break;
        case kAnchorVCenter:
            y = (height - marginBottom - marginTop) / 2 + marginTop - h / 2;
            break;
        default:
            break;
    }
    // endLayout stands on the left so that it runs even when the widget is not settled.
    return endLayout(context) && settled;
}
