/*
 * Picks the music decoder from a file extension and settles who owns the stream behind it. The
 * overload that takes a path opens the file, calls the overload that takes a stream, and then
 * gives the file to the decoder.
 */
#include "vyx/sound/audio_decoder.h"

#include <memory>

#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "vyx/misc/string_common.h"
#include "vyx/sound/audio_decoder_vorbis.h"

using namespace VXMISC;

namespace VXSOUND
{

IAudioDecoder::~IAudioDecoder()
{
	// The derived destructor has already run at this point, so the decoder has let go of the
	// stream before it is deleted. A stream passed in by a caller is not stored here and stays
	// with that caller.
	delete m_InternalStream;
	m_InternalStream = nullptr;
}

namespace
{

// The path of a music file through the search paths, empty (with the warning) when missing.
std::string findMusicFile(const std::string& filepath)
{
	std::string found = CPath::lookup(filepath, false);
	if (found.empty())
		vxwarning("Music file %s does not exist!", filepath.c_str());
	return found;
}

} // namespace

IAudioDecoder* IAudioDecoder::createAudioDecoder(const std::string& filepath, bool async, bool loop)
{
	const std::string lookup = findMusicFile(filepath);
	if (lookup.empty())
		return nullptr;
	auto* ifile = new CIFile();
	// Both caches are used only for a synchronous open. An async decoder reads from the file while
	// it plays.
	ifile->setCacheFileOnOpen(!async);
	ifile->setAllowArchiveCacheOnOpen(!async);
	if (!ifile->open(lookup))
	{
		vxwarning("Music file %s cannot be opened", lookup.c_str());
		delete ifile;
		return nullptr;
	}
	IAudioDecoder* decoder = createAudioDecoder(CFile::getExtension(lookup), ifile, loop);
	if (!decoder)
	{
		delete ifile;
		return nullptr;
	}
	// Ownership passes only after success. On failure the decoder is already gone and the file is
	// deleted above, so it is freed exactly once.
	decoder->m_InternalStream = ifile;
	return decoder;
}

IAudioDecoder* IAudioDecoder::createAudioDecoder(const std::string& type, IStream* stream, bool loop)
{
	if (!stream)
	{
		vxwarning("Stream is NULL");
		return nullptr;
	}
	const std::string lower = toLower(type);
	// The file is named where the stream knows it.
	std::string name = stream->getStreamName();
	if (!name.empty())
		name = " (" + name + ")";
	if (lower == "ogg")
	{
		auto* decoder = new CAudioDecoderVorbis(stream, loop);
		// Data that libvorbisfile cannot open gives no decoder.
		if (!decoder->isValid())
		{
			vxwarning("Music file is not a valid Ogg Vorbis stream%s", name.c_str());
			delete decoder;
			return nullptr;
		}
		return decoder;
	}
	vxwarning("Music file type unknown: '%s'%s", lower.c_str(), name.c_str());
	return nullptr;
}

bool IAudioDecoder::getInfo(const std::string& filepath, std::string& artist, std::string& title)
{
	const std::string lookup = findMusicFile(filepath);
	if (lookup.empty())
		return false;
	const std::string type = toLower(CFile::getExtension(lookup));
	if (type == "ogg")
	{
		CIFile ifile;
		ifile.setCacheFileOnOpen(false);
		ifile.setAllowArchiveCacheOnOpen(false);
		// Cleared before the open, so a file that cannot be opened leaves both texts empty. For a
		// file that was not found they keep what they held.
		artist.clear();
		title.clear();
		if (!ifile.open(lookup))
			return false;
		// Declared after the file, so it is destroyed before it. The result is true even without
		// tags, with empty texts.
		CAudioDecoderVorbis decoder(&ifile, false);
		decoder.getTags(artist, title);
		return true;
	}
	vxwarning("Music file type unknown: '%s' (%s)", type.c_str(), lookup.c_str());
	artist.clear();
	title.clear();
	return false;
}

void IAudioDecoder::getMusicExtensions(std::vector<std::string>& extensions)
{
	extensions.push_back("ogg");
}

bool IAudioDecoder::isMusicExtensionSupported(const std::string& extension)
{
	// The comparison is exact, so the extension is expected in lower case and without a dot.
	return extension == "ogg";
}

} // namespace VXSOUND
