/* Preloaded into the sanitized soak run only: libraries that the GPU, window and audio stacks unload at exit stay
 * mapped, so that LeakSanitizer names the module behind anything still allocated instead of "<unknown module>",
 * and a block that a driver keeps for its whole life counts as reachable, as it is while the driver is loaded. */
int dlclose(void* handle) {
  (void)handle;
  return 0;
}
