// The batching of skins into a shared vertex stream, for the skeleton's skin and shadow groups.
#ifndef VX_3D_SKIN_STREAM_BATCHES_H
#define VX_3D_SKIN_STREAM_BATCHES_H

#include <vector>

#include "vyx/3d/transform.h"
#include "vyx/3d/vertex_stream_manager.h"

namespace VX3D
{

// Writes as many skins as fit into the stream, batch after batch: writeGeom(skin, room, dest)
// gives the vertices written (-1 when they do not fit), then drawBatch(first, end) draws
// skins[first, end) from the activated stream; skin i starts at baseVertices[i] of its batch.
// A skin too big for an empty stream goes to tooBig(skin) alone.
template <class TWriteGeom, class TTooBig, class TDrawBatch>
void renderSkinStreamBatches(CVertexStreamManager& stream, const std::vector<CTransform*>& skins,
                             std::vector<VXMISC::uint32>& baseVertices, TWriteGeom&& writeGeom, TTooBig&& tooBig,
                             TDrawBatch&& drawBatch)
{
	using VXMISC::uint32;
	using VXMISC::uint8;
	baseVertices.assign(skins.size(), 0);
	const uint32 vertexSize = stream.getVertexSize();
	size_t next = 0;
	while (next < skins.size())
	{
		const size_t first = next;
		auto* dest = static_cast<uint8*>(stream.lock());
		uint32 written = 0;
		uint32 room = stream.getMaxVertices();
		while (next < skins.size())
		{
			const VXMISC::sint n = dest ? writeGeom(skins[next], room, dest + size_t(vertexSize) * written) : -1;
			if (n < 0 || uint32(n) > room)
				break;
			baseVertices[next] = written;
			written += uint32(n);
			room -= uint32(n);
			++next;
		}
		stream.unlock(written);

		if (next == first)
		{
			// Too big for an empty stream: handed over alone, and the loop goes on.
			stream.swapVBHard();
			tooBig(skins[next]);
			++next;
			continue;
		}

		stream.activate();
		drawBatch(first, next);
		stream.swapVBHard();
	}
}

} // namespace VX3D

#endif
