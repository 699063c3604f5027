#pragma once
// Texts that peers (the provider, the panel) send to be shown: the characters that would let
// such a text steer how the texts around it are drawn are taken out where the text comes in.
#include <QString>

namespace peer_text {

// The text without control characters other than tabs and line breaks (CR, LF), without the
// terminal colour sequences they start (ESC "[" ... "m"), and without the bidirectional
// embeddings, overrides and isolates (U+202A-U+202E, U+2066-U+2069), which would show a name
// reversed or carry its direction into the next text. Right-to-left scripts and the plain
// direction marks (U+200E, U+200F) stay. A text that holds none of these comes back as it is,
// shared, not copied.
QString clean(const QString& text);

}  // namespace peer_text
