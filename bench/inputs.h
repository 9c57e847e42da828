// Synthetic inputs for the benchmark.
#ifndef RUVO_BENCH_INPUTS_H
#define RUVO_BENCH_INPUTS_H

#include <string>

namespace ruvo_bench {

// About `bytes` of Markdown made of pipe tables with inline content.
std::string table_heavy(size_t bytes);
// About `bytes` of prose dense with bare URLs, www. links and e-mail addresses.
std::string link_heavy(size_t bytes);

}  // namespace ruvo_bench

#endif
