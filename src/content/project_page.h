// One project's page in one shape for both providers: title, description, long body, numbers,
// licence, gallery and links, built by each provider's reader (modrinth_project_page,
// curseforge_project_page). Pages are never cached. The op itself is project_details (content.h).
#pragma once

#include "content/curseforge_reader.h"
#include "content/modrinth_reader.h"
