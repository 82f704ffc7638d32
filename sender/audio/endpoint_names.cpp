/*
 * Asks the platform for its active sound outputs and logs each one's description and name with the
 * count and index. It returns -1 when the list cannot be had, 0 when there are none, and otherwise
 * the count.
 */
#include "sender/audio/endpoint_names.h"

#include "sender/core/log.h"

namespace tarnels::audio {

int PrintEndpointNames(platform::AudioEndpoints& endpoints) {
  LogAt("PrintEndpointNames", __LINE__, "------------.");
  const auto outputs = endpoints.ListActiveOutputs();
  if (!outputs) {
    LogAt("PrintEndpointNames", __LINE__, "------------Error.");
    return -1;
  }
  if (outputs->empty()) {
    Log("No endpoints found.\n");
    return 0;
  }
  const int count = static_cast<int>(outputs->size());
  for (int i = 0; i < count; ++i) {
    const platform::OutputEndpoint& output = (*outputs)[static_cast<size_t>(i)];
    Log("Endpoint[%d] %d: [%s] [%s]", count, i, output.description.c_str(), output.name.c_str());
  }
  return count;
}

}  // namespace tarnels::audio
