#include "claude/usage/usage_index.h"
#include "appfiles/paths.h"

namespace velka::usage {

// The folder is looked up on every call, as every state file's is.
Index load_usage_index() { return load_usage_index_from(local_app_dir()); }
void write_usage_index(const Index& index) { write_usage_index_to(local_app_dir(), index); }

}  // namespace velka::usage
