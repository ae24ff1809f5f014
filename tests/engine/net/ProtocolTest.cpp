#include "engine/net/Protocol.h"

#include <gtest/gtest.h>
