// A collaboration peer that is not ours: connects to the URL given, prints
// one JSON line per thing that happens, and sends what its standard input
// asks, one command a line:
//   send HEX   one binary message
//   text TEXT  one text message
//   big N      one binary message of N zero bytes
//   quit       close and end
// With "--origin X" it presents itself as a web page of that origin.
import { createInterface } from 'node:readline';
import WebSocket from 'ws';

const [url, flag, origin] = process.argv.slice(2);
const options = flag === '--origin' ? { origin } : {};
const say = (event) => process.stdout.write(JSON.stringify(event) + '\n');

const socket = new WebSocket(url, options);
socket.binaryType = 'nodebuffer';
socket.on('open', () => say({ event: 'open' }));
socket.on('message', (data, isBinary) => say({ event: 'message', binary: isBinary, hex: Buffer.from(data).toString('hex') }));
socket.on('unexpected-response', (request, response) => {
  say({ event: 'refused', status: response.statusCode });
  process.exit(0);
});
socket.on('error', (error) => say({ event: 'error', message: String(error.message) }));
socket.on('close', (code) => {
  say({ event: 'close', code });
  process.exit(0);
});

createInterface({ input: process.stdin }).on('line', (line) => {
  const space = line.indexOf(' ');
  const command = space < 0 ? line : line.slice(0, space);
  const argument = space < 0 ? '' : line.slice(space + 1);
  if (command !== 'quit' && socket.readyState !== WebSocket.OPEN) {
    say({ event: 'error', message: 'not open' });
    return;
  }
  if (command === 'send') socket.send(Buffer.from(argument, 'hex'), { binary: true });
  else if (command === 'text') socket.send(argument, { binary: false });
  else if (command === 'big') socket.send(Buffer.alloc(Number(argument)), { binary: true });
  else if (command === 'quit') socket.close();
});
