#pragma once
// The seam between the kit's text fields and the on-screen keyboard. On a television the
// fields never open the platform's text input: activating one asks the keyboard that the
// program installed here to edit the field's text. Until one is installed, activation does
// nothing.
#include "platform/ui/editable_text.h"
#include "platform/ui/view.h"

#include <functional>
#include <qcoro/qcorotask.h>

namespace kit {

struct FieldKeyboardRequest {
    ui::TextEditingController* controller = nullptr;  // the field's, owned by its caller
    std::function<void(const QString&)> onSubmitted;
    QString caption;  // the field's label or the search hint
    bool obscure = false;
    bool numeric = false;
    ui::TextInputAction action = ui::TextInputAction::done;
    std::function<void(const QString&)> onChanged;
};

using FieldKeyboard = std::function<QCoro::Task<void>(ui::BuildContext&, FieldKeyboardRequest)>;

// Installs the keyboard the fields open on a television (nullptr removes it).
void setFieldKeyboard(FieldKeyboard keyboard);
// Opens the installed keyboard for a field; completes when it closes.
QCoro::Task<void> openFieldKeyboard(ui::BuildContext& context, FieldKeyboardRequest request);

}  // namespace kit
