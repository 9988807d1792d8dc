#include "client_test_support.h"
