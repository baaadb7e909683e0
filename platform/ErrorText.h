// The cause of a failed system call, in the operator's words.
#pragma once

#include <QString>

namespace platform {

QString ErrorText(int err);

} // namespace platform
