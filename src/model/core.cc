#include "model/core.h"

#include <utility>

namespace tolm::model {

Core::Core(std::filesystem::path dir, Data library, std::shared_ptr<platform::Shell> app,
           std::shared_ptr<platform::FileSystem> file_system)
    : data_dir(std::move(dir)),
      links(data_dir),
      files(std::move(file_system)),
      shell(std::move(app)),
      state(std::move(library)) {}

void Core::emit(const std::string& event, const nlohmann::ordered_json& payload) const {
  if (shell) shell->emit(event, payload);
}

}  // namespace tolm::model
