// NetworkWatcher over rtnetlink: links, addresses and default routes, read
// with dump requests on one socket and watched through the kernel's
// multicast groups on another.
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/network_watcher.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// A burst of kernel notices (a link going down removes routes and addresses
// one message at a time) is read as one change: the state is read again once
// no notice came for kSettleTime, or kMaxSettleTime after the first.
constexpr auto kSettleTime = std::chrono::milliseconds(150);
constexpr auto kMaxSettleTime = std::chrono::milliseconds(1000);
constexpr size_t kReceiveBufferBytes = size_t{64} * 1024;

// Names the network ids of this program, so that ids are stable per link.
constexpr uuid_t kNetworkIdNamespace = {0x6b, 0x1e, 0x4c, 0x52, 0x90, 0x3a, 0x4f, 0x0d,
                                        0xa4, 0x27, 0x31, 0x5e, 0x8c, 0x02, 0xd9, 0x77};

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

UniqueFd OpenRouteSocket(uint32_t groups) {
  UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!fd) return fd;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = groups;
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return UniqueFd();
  return fd;
}

// One link as read from the kernel, with its addresses' ages.
struct LinkState {
  std::string name;
  std::string alias;
  std::string hardware_address;
  LinkFacts facts;
  // When its addresses were added, in hundredths of a second since boot.
  std::optional<uint32_t> oldest_address;
  std::optional<uint32_t> newest_address;
};
using LinkTable = std::map<int, LinkState>;

std::string AttributeText(const rtattr* attribute) {
  const auto* data = static_cast<const char*>(RTA_DATA(attribute));
  return std::string(data, ::strnlen(data, RTA_PAYLOAD(attribute)));
}

void ReadLink(const nlmsghdr& header, LinkTable& links) {
  if (header.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) return;
  const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(&header));
  LinkState& link = links[info->ifi_index];
  link.facts.running = (info->ifi_flags & IFF_RUNNING) != 0 && (info->ifi_flags & IFF_UP) != 0;
  link.facts.loopback = (info->ifi_flags & IFF_LOOPBACK) != 0;
  int length = static_cast<int>(IFLA_PAYLOAD(&header));
  for (const rtattr* attribute = IFLA_RTA(info); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
    switch (attribute->rta_type) {
      case IFLA_IFNAME: link.name = AttributeText(attribute); break;
      case IFLA_IFALIAS: link.alias = AttributeText(attribute); break;
      case IFLA_ADDRESS:
        link.hardware_address.assign(static_cast<const char*>(RTA_DATA(attribute)), RTA_PAYLOAD(attribute));
        break;
      default: break;
    }
  }
}

void ReadAddress(const nlmsghdr& header, LinkTable& links) {
  if (header.nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) return;
  const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(&header));
  uint32_t flags = info->ifa_flags;
  const void* address = nullptr;
  size_t address_bytes = 0;
  std::optional<uint32_t> created;
  int length = static_cast<int>(IFA_PAYLOAD(&header));
  for (const rtattr* attribute = IFA_RTA(info); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
    const size_t payload = RTA_PAYLOAD(attribute);
    switch (attribute->rta_type) {
      case IFA_LOCAL:  // the address itself on point-to-point links; IFA_ADDRESS is the peer there
        address = RTA_DATA(attribute);
        address_bytes = payload;
        break;
      case IFA_ADDRESS:
        if (address == nullptr) {
          address = RTA_DATA(attribute);
          address_bytes = payload;
        }
        break;
      case IFA_FLAGS:
        if (payload >= sizeof(uint32_t)) std::memcpy(&flags, RTA_DATA(attribute), sizeof flags);
        break;
      case IFA_CACHEINFO:
        if (payload >= sizeof(ifa_cacheinfo)) {
          ifa_cacheinfo cache{};
          std::memcpy(&cache, RTA_DATA(attribute), sizeof cache);
          created = cache.cstamp;
        }
        break;
      default: break;
    }
  }
  // An address still being checked for duplicates, or found to be one, is not usable.
  if (address == nullptr || (flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED)) != 0) return;
  const auto found = links.find(static_cast<int>(info->ifa_index));
  if (found == links.end()) return;
  LinkState& link = found->second;
  if (info->ifa_family == AF_INET && address_bytes >= 4) {
    const auto* bytes = static_cast<const uint8_t*>(address);
    (bytes[0] == 169 && bytes[1] == 254 ? link.facts.ipv4_link_local : link.facts.ipv4_address) = true;
  } else if (info->ifa_family == AF_INET6 && address_bytes >= 16) {
    const auto* bytes = static_cast<const uint8_t*>(address);
    (bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80 ? link.facts.ipv6_link_local : link.facts.ipv6_address) = true;
  } else {
    return;
  }
  if (created) {
    link.oldest_address = std::min(link.oldest_address.value_or(*created), *created);
    link.newest_address = std::max(link.newest_address.value_or(*created), *created);
  }
}

void MarkDefaultRoute(LinkTable& links, int family, int link_index) {
  const auto found = links.find(link_index);
  if (found == links.end()) return;
  (family == AF_INET ? found->second.facts.ipv4_default_route : found->second.facts.ipv6_default_route) = true;
}

void ReadRoute(const nlmsghdr& header, LinkTable& links) {
  if (header.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return;
  const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(&header));
  if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST) return;  // not a default route
  uint32_t table = route->rtm_table;
  int link_index = 0;
  const rtattr* multipath = nullptr;
  int length = static_cast<int>(RTM_PAYLOAD(&header));
  for (const rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
    const size_t payload = RTA_PAYLOAD(attribute);
    if (attribute->rta_type == RTA_TABLE && payload >= sizeof table) std::memcpy(&table, RTA_DATA(attribute), sizeof table);
    if (attribute->rta_type == RTA_OIF && payload >= sizeof link_index)
      std::memcpy(&link_index, RTA_DATA(attribute), sizeof link_index);
    if (attribute->rta_type == RTA_MULTIPATH) multipath = attribute;
  }
  if (table != RT_TABLE_MAIN) return;
  if (link_index != 0) MarkDefaultRoute(links, route->rtm_family, link_index);
  if (multipath == nullptr) return;
  // A route over several links: each next hop names its link.
  const auto* hop = static_cast<const rtnexthop*>(RTA_DATA(multipath));
  size_t left = RTA_PAYLOAD(multipath);
  while (left >= sizeof(rtnexthop) && hop->rtnh_len >= sizeof(rtnexthop) && hop->rtnh_len <= left) {
    MarkDefaultRoute(links, route->rtm_family, hop->rtnh_ifindex);
    const size_t step = RTNH_ALIGN(hop->rtnh_len);
    if (step >= left) break;
    left -= step;
    hop = RTNH_NEXT(hop);
  }
}

// Asks the kernel for every object of `type` and hands each answer to read.
// False, with the reason in *error, when the dump fails.
bool Dump(int fd, uint16_t type, uint32_t sequence, const std::function<void(const nlmsghdr&)>& read,
          std::string* error) {
  struct {
    nlmsghdr header;
    rtgenmsg body;
  } request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof request.body);
  request.header.nlmsg_type = type;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = sequence;
  request.body.rtgen_family = AF_UNSPEC;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) <
      0) {
    *error = ErrnoText("netlink dump request");
    return false;
  }
  alignas(nlmsghdr) static thread_local char buffer[kReceiveBufferBytes];
  for (;;) {
    const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
    if (received < 0) {
      if (errno == EINTR) continue;
      *error = ErrnoText("netlink dump");
      return false;
    }
    int left = static_cast<int>(received);
    for (const auto* header = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(header, left);
         header = NLMSG_NEXT(header, left)) {
      if (header->nlmsg_seq != sequence) continue;  // an answer to an earlier, abandoned request
      if (header->nlmsg_type == NLMSG_DONE) return true;
      if (header->nlmsg_type == NLMSG_ERROR) {
        *error = "netlink dump: the kernel refused it";
        return false;
      }
      read(*header);
    }
  }
}

// The wall-clock time of boot as the kernel's address stamps count it (the
// monotonic clock, which stands still while the PC sleeps).
std::chrono::system_clock::time_point BootTime() {
  timespec monotonic{};
  ::clock_gettime(CLOCK_MONOTONIC, &monotonic);
  const auto since_boot = std::chrono::seconds(monotonic.tv_sec) + std::chrono::nanoseconds(monotonic.tv_nsec);
  return std::chrono::system_clock::now() - std::chrono::duration_cast<std::chrono::system_clock::duration>(since_boot);
}

std::string NetworkId(const LinkState& link) {
  const std::string identity = link.name + '/' + link.hardware_address;
  uuid_t id;
  uuid_generate_sha1(id, kNetworkIdNamespace, identity.data(), identity.size());
  char text[37];
  uuid_unparse_upper(id, text);
  return std::string("{") + text + "}";
}

NetworkRecord MakeRecord(const LinkState& link, uint32_t bits) {
  NetworkRecord record;
  record.internet = (bits & (connectivity::kIpv4Internet | connectivity::kIpv6Internet)) != 0;
  record.category = CategoryText(kCategoryPublic);
  record.connectivity = ConnectivityText(bits);
  record.description = link.alias.empty() ? link.name : link.alias;
  record.domain_type = DomainTypeText(kDomainNone);
  record.name = link.name;
  // Address stamps count hundredths of a second since boot.
  const auto boot = BootTime();
  const auto stamp = [boot](std::optional<uint32_t> hundredths) {
    return hundredths ? boot + std::chrono::milliseconds(uint64_t{*hundredths} * 10) : std::chrono::system_clock::now();
  };
  record.created = stamp(link.oldest_address);
  record.connected = stamp(link.newest_address);
  record.network_id = NetworkId(link);
  return record;
}

class NetlinkNetworkWatcher final : public NetworkWatcher {
 public:
  NetlinkNetworkWatcher(ChangeHandler on_change, std::string* error) {
    std::string problem;
    // Subscribe before the first reading, so that no change falls in between.
    notices_ = OpenRouteSocket(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                               RTMGRP_IPV6_ROUTE);
    if (!notices_) problem = ErrnoText("netlink notices");
    dump_ = OpenRouteSocket(0);
    if (!dump_ && problem.empty()) problem = ErrnoText("netlink socket");
    stop_ = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop_ && problem.empty()) problem = ErrnoText("eventfd");
    std::optional<LinkTable> links;
    if (problem.empty()) links = ReadLinks(&problem);
    if (!links) {
      if (error != nullptr) *error = problem;
      dump_.reset();
      return;
    }
    reported_ = Connectivity(*links);
    watch_ = std::jthread([this, handler = std::move(on_change)] { Watch(handler); });
  }

  ~NetlinkNetworkWatcher() override {
    if (!watch_.joinable()) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stop_.get(), &one, sizeof one);
    watch_.join();
  }

  std::vector<NetworkRecord> TakeNetworkSnapshot() override {
    std::vector<NetworkRecord> records;
    std::string problem;
    const std::optional<LinkTable> links = ReadLinks(&problem);
    if (!links) return records;
    for (const auto& [index, link] : *links) {
      const uint32_t bits = LinkConnectivity(link.facts);
      if (bits != connectivity::kDisconnected) records.push_back(MakeRecord(link, bits));
    }
    return records;
  }

 private:
  static uint32_t Connectivity(const LinkTable& links) {
    uint32_t bits = 0;
    for (const auto& [index, link] : links) bits |= LinkConnectivity(link.facts);
    return bits;
  }

  // Links first: addresses and routes are filed under the links they belong to.
  std::optional<LinkTable> ReadLinks(std::string* error) {
    std::lock_guard lock(dump_mutex_);
    if (!dump_) {
      *error = "no netlink socket";
      return std::nullopt;
    }
    LinkTable links;
    const bool read = Dump(dump_.get(), RTM_GETLINK, ++sequence_, [&](const nlmsghdr& h) { ReadLink(h, links); }, error) &&
                      Dump(dump_.get(), RTM_GETADDR, ++sequence_, [&](const nlmsghdr& h) { ReadAddress(h, links); }, error) &&
                      Dump(dump_.get(), RTM_GETROUTE, ++sequence_, [&](const nlmsghdr& h) { ReadRoute(h, links); }, error);
    if (!read) return std::nullopt;
    return links;
  }

  // Reads whatever notices are queued; their content does not matter, since
  // the state is read whole afterwards. A queue that overflowed (ENOBUFS)
  // lost notices, which the whole reading makes up for.
  void DrainNotices() {
    alignas(nlmsghdr) static thread_local char buffer[kReceiveBufferBytes];
    while (::recv(notices_.get(), buffer, sizeof buffer, MSG_DONTWAIT) > 0 || errno == ENOBUFS || errno == EINTR) {
    }
  }

  enum class Wake { kNotice, kStop, kQuiet };
  Wake WaitFor(int timeout_ms) {
    pollfd fds[2] = {{stop_.get(), POLLIN, 0}, {notices_.get(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout_ms);
    if (ready < 0) return errno == EINTR ? Wake::kQuiet : Wake::kStop;
    if ((fds[0].revents & POLLIN) != 0) return Wake::kStop;
    if ((fds[1].revents & (POLLIN | POLLERR)) != 0) return Wake::kNotice;
    return Wake::kQuiet;
  }

  // The watch thread: started by the constructor, ended by the destructor
  // through stop_.
  void Watch(const ChangeHandler& on_change) {
    for (;;) {
      if (WaitFor(-1) == Wake::kStop) return;
      DrainNotices();
      const auto settle_deadline = Clock::now() + kMaxSettleTime;
      for (Wake wake = Wake::kNotice; wake == Wake::kNotice;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(settle_deadline - Clock::now());
        if (left.count() <= 0) break;
        wake = WaitFor(static_cast<int>(std::min(left, std::chrono::milliseconds(kSettleTime)).count()));
        if (wake == Wake::kStop) return;
        if (wake == Wake::kNotice) DrainNotices();
      }
      std::string problem;
      const std::optional<LinkTable> links = ReadLinks(&problem);
      if (!links) continue;  // read again at the next notice
      const uint32_t now = Connectivity(*links);
      if (now == reported_) continue;
      reported_ = now;
      on_change(now != connectivity::kDisconnected);
    }
  }

  UniqueFd notices_;
  UniqueFd stop_;
  std::mutex dump_mutex_;
  UniqueFd dump_;            // guarded by dump_mutex_
  uint32_t sequence_ = 0;    // guarded by dump_mutex_
  uint32_t reported_ = 0;    // the connectivity last reported; the watch thread's once it runs
  std::jthread watch_;       // last: it ends before the sockets close
};

}  // namespace

std::unique_ptr<NetworkWatcher> MakeNetlinkNetworkWatcher(NetworkWatcher::ChangeHandler on_change, std::string* error) {
  return std::make_unique<NetlinkNetworkWatcher>(std::move(on_change), error);
}

}  // namespace platform
