// The 8 bytes a container starts with: "##SC001" and a zero byte. A record stream never starts
// with '#', so the first bytes tell the two apart.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kContainerSignatureSize = 8;
constexpr uint8_t kContainerSignature[kContainerSignatureSize] = {'#', '#', 'S', 'C',
                                                                  '0', '0', '1', 0x00};
