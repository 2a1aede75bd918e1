// A collaboration peer that is not ours: connects to the URL given, prints
// one JSON line per thing that happens, and sends what its standard input
// asks, one command a line:
//   send HEX   one binary message (sealed, for everyone, with --key)
//   raw HEX    one binary message as it is
//   text TEXT  one text message
//   big N      one binary message of N zero bytes
//   quit       close and end
// With "--origin X" it presents itself as a web page of that origin. With
// "--key HEX" it speaks the sealed session with Node's own AES-256-GCM: it
// opens the server's first box (its hello: the box's target is this peer's
// id, its message the counter to count on from), answers with an empty box
// of its own, and opens every box after it ("unopened" for one that does
// not open).
import { createCipheriv, createDecipheriv, randomBytes } from 'node:crypto';
import { createInterface } from 'node:readline';
import WebSocket from 'ws';

const [url, ...flags] = process.argv.slice(2);
const flag = (name) => {
  const at = flags.indexOf(name);
  return at < 0 ? undefined : flags[at + 1];
};
const origin = flag('--origin');
const key = flag('--key') === undefined ? null : Buffer.from(flag('--key'), 'hex');
const say = (event) => process.stdout.write(JSON.stringify(event) + '\n');

const id16 = (id) => Buffer.from([id >> 8, id & 0xff]);
let ownId = 0;
let counter = BigInt(Date.now()) * 1000n;

// A box: target (2 bytes), counter (8), nonce (12), ciphertext, tag (16);
// the associated data is the sender's id and the first 10 bytes.
const seal = (plain, target) => {
  const header = Buffer.alloc(10);
  header.writeUInt16BE(target, 0);
  header.writeBigUInt64BE(counter++, 2);
  const nonce = randomBytes(12);
  const cipher = createCipheriv('aes-256-gcm', key, nonce, { authTagLength: 16 });
  cipher.setAAD(Buffer.concat([id16(ownId), header]));
  return Buffer.concat([header, nonce, cipher.update(plain), cipher.final(), cipher.getAuthTag()]);
};
const open = (box, sender) => {
  const decipher = createDecipheriv('aes-256-gcm', key, box.subarray(10, 22), { authTagLength: 16 });
  decipher.setAAD(Buffer.concat([id16(sender), box.subarray(0, 10)]));
  decipher.setAuthTag(box.subarray(box.length - 16));
  return Buffer.concat([decipher.update(box.subarray(22, box.length - 16)), decipher.final()]);
};

const socket = new WebSocket(url, origin ? { origin } : {});
socket.binaryType = 'nodebuffer';
socket.on('open', () => say({ event: 'open' }));
socket.on('message', (data, isBinary) => {
  const bytes = Buffer.from(data);
  if (!key) return say({ event: 'message', binary: isBinary, hex: bytes.toString('hex') });
  try {
    if (ownId === 0) {
      const target = bytes.readUInt16BE(0);
      const floor = open(bytes, 1).readBigUInt64BE(0);
      ownId = target;
      if (counter <= floor) counter = floor + 1n;
      socket.send(seal(Buffer.alloc(0), 1), { binary: true });
      return say({ event: 'hello', id: ownId });
    }
    say({ event: 'message', binary: isBinary, hex: open(bytes, 1).toString('hex') });
  } catch {
    say({ event: 'unopened' });
  }
});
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
  const bytes = Buffer.from(argument, 'hex');
  if (command === 'send') socket.send(key ? seal(bytes, 0) : bytes, { binary: true });
  else if (command === 'raw') socket.send(bytes, { binary: true });
  else if (command === 'text') socket.send(argument, { binary: false });
  else if (command === 'big') socket.send(Buffer.alloc(Number(argument)), { binary: true });
  else if (command === 'quit') socket.close();
});
