/* GCC's comparison coverage also reports float and double comparisons, which
   libFuzzer has no hooks for; they carry no useful signal for our parsers. */
void __sanitizer_cov_trace_cmpf(float a, float b) { (void)a; (void)b; }
void __sanitizer_cov_trace_cmpd(double a, double b) { (void)a; (void)b; }
