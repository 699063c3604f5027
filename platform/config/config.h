#pragma once
// Deployment values that the system builds in, each overridable by an environment variable.
// This is the one place they are read.
#include <QString>
#include <QStringList>

namespace config {

// The environment variable's value when set and not empty, else the built-in value.
QString value(const char* envName, const QString& builtIn);

// KORVANE_PANEL_BASES: the panel base addresses in the order they are tried (separated by
// commas or blanks). Empty entries are dropped.
QStringList panelBases();
// Whether KORVANE_PANEL_BASES names the bases (the deployment's own choice) rather than the
// built-in list.
bool panelBasesGiven();
// KORVANE_PANEL_SITE: the panel's web site, shown when the panel gives none.
QString panelSite();
// KORVANE_CIPHER_PHRASE and KORVANE_SIGN_PHRASE: the envelope's two pass phrases.
QString cipherPhrase();
QString signPhrase();
// KORVANE_DEFAULT_PIN: the parental PIN before the user sets one.
QString defaultParentalPin();
// LIBMPV_LIBRARY_PATH: the libmpv library to load; empty means the platform's names.
QString libmpvLibraryPath();
// The program's version text.
QString programVersion();

}  // namespace config
