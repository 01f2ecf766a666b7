// One project's page in one shape for both providers: title, description, long body, numbers,
// licence, gallery and links. Pages are never cached. The op itself is project_details
// (content.h); the builders below are pure.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace tolm::content {

// The body of a Modrinth page is cut to this many characters.
inline constexpr size_t kProjectBodyCap = 30'000;

// The page of a Modrinth project object asked for by `id`, and of a CurseForge mod (the reply's
// "data") asked for by `id` with the request's `kind` echoed: {body, categories, description,
// downloads, follows, gallery, icon, id, kind, license, links {discord, issues, source, wiki},
// provider, slug, title, updated, url}. Values are copied as the provider gave them unless a
// rule says otherwise; what is missing reads as null.
nlohmann::json modrinth_project_page(const nlohmann::json& project, std::string_view id);
nlohmann::json curseforge_project_page(const nlohmann::json& mod, std::string_view id, const nlohmann::json& kind);

}  // namespace tolm::content
