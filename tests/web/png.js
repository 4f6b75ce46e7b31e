// png.js - reads an 8-bit PNG: indexed (the program's pictures) or RGB / RGBA
// (the browser's screenshots)
'use strict';
const zlib = require('node:zlib');

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function paeth(a, b, c) {
  const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

const BYTES_PER_PIXEL = {2: 3, 3: 1, 6: 4};

// { width, height, bitDepth, colourType, channels, palette (Buffer or null),
// phys ([x, y, unit] or null), pixels (Uint8Array, channels bytes a pixel,
// row after row), chunks (types in order) }
function readPng(bytes) {
  const data = Buffer.from(bytes);
  if (!data.subarray(0, 8).equals(SIGNATURE)) throw new Error('not a PNG');
  const out = {palette: null, phys: null, chunks: []};
  const idat = [];
  for (let at = 8; at < data.length;) {
    const length = data.readUInt32BE(at), type = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    out.chunks.push(type);
    if (type === 'IHDR') {
      out.width = body.readUInt32BE(0);
      out.height = body.readUInt32BE(4);
      out.bitDepth = body[8];
      out.colourType = body[9];
    } else if (type === 'PLTE') {
      out.palette = Buffer.from(body);
    } else if (type === 'pHYs') {
      out.phys = [body.readUInt32BE(0), body.readUInt32BE(4), body[8]];
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    at += 12 + length;
  }
  const n = BYTES_PER_PIXEL[out.colourType];
  if (out.bitDepth !== 8 || !n) throw new Error('not an 8-bit indexed, RGB or RGBA PNG');
  out.channels = n;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = out.width * n, pixels = new Uint8Array(stride * out.height);
  for (let y = 0; y < out.height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const row = y * stride;
    for (let i = 0; i < stride; ++i) {
      const left = i >= n ? pixels[row + i - n] : 0, up = y ? pixels[row - stride + i] : 0;
      const upLeft = i >= n && y ? pixels[row - stride + i - n] : 0;
      const predictor = [0, left, up, (left + up) >> 1, paeth(left, up, upLeft)][filter];
      if (predictor === undefined) throw new Error('bad filter ' + filter);
      pixels[row + i] = (line[i] + predictor) & 255;
    }
  }
  out.pixels = pixels;
  return out;
}

module.exports = {readPng};
