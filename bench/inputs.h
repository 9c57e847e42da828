// Synthetic inputs for the benchmark.
#ifndef RUVO_BENCH_INPUTS_H
#define RUVO_BENCH_INPUTS_H

#include <string>
#include <vector>

namespace ruvo_bench {

// About `bytes` of Markdown made of pipe tables with inline content.
std::string table_heavy(size_t bytes);
// About `bytes` of prose dense with bare URLs, www. links and e-mail addresses.
std::string link_heavy(size_t bytes);
// About `count` comment-sized pieces (200 to 2,000 bytes) of `documents`, cut
// at blank lines and taken evenly from the whole of them; the same documents
// give the same pieces.
std::vector<std::string> snippets(const std::vector<std::string> &documents, size_t count);

}  // namespace ruvo_bench

#endif
