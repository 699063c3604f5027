#include "platform/media/media_log.h"

namespace media_log {
namespace {
Sink& sink() {
    static Sink s;
    return s;
}
}  // namespace

void setSink(Sink s) { sink() = std::move(s); }

bool hasSink() { return static_cast<bool>(sink()); }

void write(const QString& level, const QString& prefix, const QString& text) {
    if (auto& s = sink()) s(level, prefix, text);
}

}  // namespace media_log
