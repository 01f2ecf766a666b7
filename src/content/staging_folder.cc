/*
 * Names one staging folder and deletes its tree through the core's file system, which must outlive
 * the object.
 */
#include "content/staging_folder.h"

#include "base/uuid.h"

namespace tolm::content {

StagingFolder::StagingFolder(model::Core& core)
    : files_(*core.files), path_(core.layout().content_staging(new_uuid_v4())) {}

void StagingFolder::remove() { (void)files_.remove_tree(path_); }

}  // namespace tolm::content
