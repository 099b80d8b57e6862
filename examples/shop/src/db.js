const { MongoClient } = require('mongodb');

const client = new MongoClient(process.env.MONGODB_URI || 'mongodb://localhost:27017');

async function connect() {
  await client.connect();
  return client.db('shop');
}

module.exports = { client, connect };
