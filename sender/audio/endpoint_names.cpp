#include "sender/audio/endpoint_names.h"

#include "sender/api/log.h"

namespace tarnels::audio {

int PrintEndpointNames(platform::AudioEndpoints& endpoints) {
  DebugOutput("---[%s][%d]------------.", "PrintEndpointNames", __LINE__);
  const auto outputs = endpoints.ListActiveOutputs();
  if (!outputs) {
    DebugOutput("---[%s][%d]------------Error.", "PrintEndpointNames", __LINE__);
    return -1;
  }
  if (outputs->empty()) {
    DebugOutput("No endpoints found.\n");
    return 0;
  }
  const int count = static_cast<int>(outputs->size());
  for (int i = 0; i < count; ++i) {
    const platform::OutputEndpoint& output = (*outputs)[static_cast<size_t>(i)];
    DebugOutput("Endpoint[%d] %d: [%s] [%s]", count, i, output.description.c_str(), output.name.c_str());
  }
  return count;
}

}  // namespace tarnels::audio
