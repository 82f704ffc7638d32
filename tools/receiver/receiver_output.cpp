#include "tools/receiver/receiver_output.h"
