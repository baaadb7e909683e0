#include "platform/linux/TermiosSerial.h"

namespace platform::linux_backend {

PortHandleT TermiosSerial::CreateFileA(const std::string &) { return INVALID_HANDLE_VALUE; }
bool TermiosSerial::GetCommState(PortHandleT, Dcb &) { return false; }
bool TermiosSerial::SetCommState(PortHandleT, const Dcb &) { return false; }
bool TermiosSerial::PurgeComm(PortHandleT, std::uint32_t) { return false; }
bool TermiosSerial::EscapeCommFunction(PortHandleT, std::uint32_t) { return false; }
int TermiosSerial::CloseHandle(PortHandleT) { return 0; }

} // namespace platform::linux_backend
