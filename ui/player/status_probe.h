#pragma once
// The probe a page sends to a stream that will not start, to tell a refusal the server
// explains (a match not started yet, too many screens) from a plain failure.
#include "core/catalog/stream_status.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace status_probe {

// The stream's answer to one probe bounded by 6 s; status 0 when the probe fails.
QCoro::Task<StreamStatus> statusOf(QString url);

}  // namespace status_probe
