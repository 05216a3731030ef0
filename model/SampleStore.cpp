#include "SampleStore.h"
