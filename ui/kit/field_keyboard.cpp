#include "ui/kit/field_keyboard.h"

namespace {
kit::FieldKeyboard& installed() {
    static kit::FieldKeyboard keyboard;
    return keyboard;
}
}  // namespace

void kit::setFieldKeyboard(FieldKeyboard keyboard) { installed() = std::move(keyboard); }

QCoro::Task<void> kit::openFieldKeyboard(ui::BuildContext& context, FieldKeyboardRequest request) {
    if (!installed()) co_return;
    // A copy: the keyboard may be replaced while this one is open.
    FieldKeyboard keyboard = installed();
    auto shown = keyboard(context, std::move(request));
    co_await shown;
}
