#include "engine/Log.h"

int main() {
  tb::Log::Info("Tubular");
  return 0;
}
