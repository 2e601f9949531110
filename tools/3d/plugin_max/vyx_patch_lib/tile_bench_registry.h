// The registry values of the tile tools, under the current user's key
// "Software\Trenic\Tarvo\Tile_Bench". Readers give "" or -1 when a value cannot be read; writers
// give 0 or a registry error code.
#ifndef VX_TILE_BENCH_REGISTRY_H
#define VX_TILE_BENCH_REGISTRY_H

#include <string>

std::string GetBankPathFromRegistry();
int GetTileSetFromRegistry();
long SetBankPathInRegistry(const std::string& path);
long SetTileSetInRegistry(int tileSet);
constexpr const char* TILE_BENCH_REGISTRY_KEY = "Software\\Trenic\\Tarvo\\Tile_Bench";

#endif
