models/Mapobjects/Crate // a crate
{
	cull none
	{
		map models/mapobjects/crate.tga
		blendFunc GL_ONE GL_ONE
	}
}

textures\test\slashed
{
	surfaceparm nomarks
	{
		map $lightmap
	}
	{
		animMap 10 a.tga b.tga
		alphaFunc GE128
	}
}
  models/plain  
{
{
map models/plain.jpg
}
}
unclosed/shader
{
	{ map x.tga }
