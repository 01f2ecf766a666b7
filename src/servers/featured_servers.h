// The featured public servers compiled into the program.
#pragma once

#include <nlohmann/json.hpp>

namespace tolm::servers {

// The 27 featured servers in their fixed order, each {about, address, featured: true, name, tags}.
nlohmann::json featured_servers();

}  // namespace tolm::servers
