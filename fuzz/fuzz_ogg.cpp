/*
 * Encodes a generated sine tone into a complete Ogg Vorbis file held in a string. Samples pass
 * from the analysis buffer through blocks and packets into one Ogg stream, and flushPages appends
 * the finished pages to the output. The three header packets must go in first, and a write of zero
 * samples marks the end, which lets the encoder give out its last blocks.
 */
#include "fuzz_ogg.h"

#include <cmath>
#include <stdexcept>

#include <vorbis/vorbisenc.h>

namespace VYXFUZZ
{

namespace
{

// Without force, pages come out only once enough data has gathered; with it, a part-filled page is
// written too.
void flushPages(ogg_stream_state& os, std::string& out, bool force)
{
	ogg_page page;
	while (force ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page))
	{
		out.append(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
		out.append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
	}
}

} // namespace

std::string encodeOgg(int channels, long rate, double seconds,
                      const std::vector<std::pair<std::string, std::string>>& comments)
{
	vorbis_info vi;
	vorbis_info_init(&vi);
	if (vorbis_encode_init_vbr(&vi, channels, rate, 0.1f) != 0)
	{
		vorbis_info_clear(&vi);
		throw std::runtime_error("vorbis_encode_init_vbr failed");
	}
	vorbis_comment vc;
	vorbis_comment_init(&vc);
	for (const auto& c : comments)
		vorbis_comment_add_tag(&vc, c.first.c_str(), c.second.c_str());
	vorbis_dsp_state vd;
	vorbis_block vb;
	vorbis_analysis_init(&vd, &vi);
	vorbis_block_init(&vd, &vb);
	ogg_stream_state os;
	ogg_stream_init(&os, 1);

	std::string out;
	ogg_packet header, headerComm, headerCode;
	vorbis_analysis_headerout(&vd, &vc, &header, &headerComm, &headerCode);
	ogg_stream_packetin(&os, &header);
	ogg_stream_packetin(&os, &headerComm);
	ogg_stream_packetin(&os, &headerCode);
	// Forced, because Vorbis audio must begin on a fresh page after the headers.
	flushPages(os, out, true);

	const long total = long(seconds * double(rate));
	long done = 0;
	const long chunk = 1024;
	for (;;)
	{
		// At rate 8000 and 0.25 seconds the total is 2000, so the passes take 1024, 976 and then
		// 0, which ends the stream.
		const long n = std::min(chunk, total - done);
		if (n > 0)
		{
			float** buffer = vorbis_analysis_buffer(&vd, int(n));
			for (long i = 0; i < n; ++i)
				for (int c = 0; c < channels; ++c)
					buffer[c][i] =
					    0.5f * float(std::sin(double(done + i) * 2.0 * M_PI * 440.0 * (c + 1) / double(rate)));
			vorbis_analysis_wrote(&vd, int(n));
			done += n;
		}
		else
			vorbis_analysis_wrote(&vd, 0);
		while (vorbis_analysis_blockout(&vd, &vb) == 1)
		{
			vorbis_analysis(&vb, nullptr);
			vorbis_bitrate_addblock(&vb);
			ogg_packet packet;
			while (vorbis_bitrate_flushpacket(&vd, &packet))
			{
				ogg_stream_packetin(&os, &packet);
				flushPages(os, out, false);
			}
		}
		if (n <= 0)
			break;
	}
	flushPages(os, out, true);

	ogg_stream_clear(&os);
	vorbis_block_clear(&vb);
	vorbis_dsp_clear(&vd);
	vorbis_comment_clear(&vc);
	vorbis_info_clear(&vi);
	return out;
}

} // namespace VYXFUZZ
