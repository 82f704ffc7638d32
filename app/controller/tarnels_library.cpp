#include "app/controller/tarnels_library.h"

#include "sender/api/tarnels.h"

namespace vantrel {

int TarnelsLibrary::StopVantrel() { return stopVantrel(); }
void TarnelsLibrary::StopMdnsService() { stopMDNSService(); }
int TarnelsLibrary::StopMedia() { return stopMedia(); }
void TarnelsLibrary::DebugLine(const std::string& text) { DebugOutput("%s", text.c_str()); }

}  // namespace vantrel
