/*
 * Gives the digest threads' naming call a body that does nothing.
 */
#include "digest/threads.h"

namespace velka::digest {

void name_digest_thread(const wchar_t*) {}

}  // namespace velka::digest
