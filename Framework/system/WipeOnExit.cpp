/*
 * Overwrites the guarded bytes with OPENSSL_cleanse, which optimisation does not remove.
 */
#include "system/WipeOnExit.h"

#include <openssl/crypto.h>

WipeOnExit::~WipeOnExit() { OPENSSL_cleanse(data_, size_); }
