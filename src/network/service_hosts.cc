#include "network/service_hosts.h"

namespace tolm::network {

std::string service_name_for_host(std::string_view host) {
  for (const ServiceDomain& service : kServiceDomains) {
    const std::string_view domain = service.domain;
    if (host == domain ||
        (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.')) {
      return std::string(service.name);
    }
  }
  return std::string(kOtherService);
}

}  // namespace tolm::network
